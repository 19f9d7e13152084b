/*
 * Lists the core's options for the front end and turns the chosen values back into CoreSettings.
 * Both directions use the same keys and player::speed_text, so a chosen speed is recognised by the
 * very text it was listed under.
 */
#include "libretro/core_options.h"

#include "player/session/frame_pacer.h"
#include "player/session/player_controls.h"

#include <array>
#include <string>
#include <string_view>

namespace retro_core {

namespace {

constexpr const char* program_key = "vga_demos_program";
constexpr const char* loop_key = "vga_demos_loop";
constexpr const char* speed_key = "vga_demos_speed";
constexpr const char* crt_key = "vga_demos_crt";

// "Speed; 1x|2x|...|16x|1/16x|...|1/2x": the pacer's speeds, the VGA's own first.
std::string speed_choices() {
    std::string text = "Speed; ";
    for (int speed = 0; speed <= player::FramePacer::fastest; ++speed)
        text += player::speed_text(speed) + "|";
    // The fast speeds end in a bar that joins on the slow ones; -1 comes last and gets none.
    for (int speed = player::FramePacer::slowest; speed < 0; ++speed)
        text += player::speed_text(speed) + (speed < -1 ? "|" : "");
    return text;
}

} // namespace

std::span<const retro::Variable> core_variables() {
    // Static, because the table keeps a pointer into this text and the caller a span of the table.
    static const std::string speeds = speed_choices();
    static const std::array<retro::Variable, 5> variables{{
        {program_key, "Program; intro|burn"},
        {loop_key, "Play again after the end; enabled|disabled"},
        {speed_key, speeds.c_str()},
        {crt_key, "Monitor look; disabled|enabled"},
        {nullptr, nullptr},
    }};
    return variables;
}

CoreSettings settings_from(const std::function<const char*(const char* key)>& value_of) {
    const auto value = [&](const char* key) {
        // A string_view must not be made from null, so no value becomes empty text.
        const char* chosen = value_of(key);
        return std::string_view(chosen == nullptr ? "" : chosen);
    };
    CoreSettings settings;
    if (value(program_key) == "burn") settings.demo = &player::burn_demo;
    // Each test names the value that is not the default, so unknown text falls back to it.
    settings.loop = value(loop_key) != "disabled";
    for (int speed = player::FramePacer::slowest; speed <= player::FramePacer::fastest; ++speed)
        if (value(speed_key) == player::speed_text(speed)) settings.speed = speed;
    settings.crt = value(crt_key) == "enabled";
    return settings;
}

} // namespace retro_core
