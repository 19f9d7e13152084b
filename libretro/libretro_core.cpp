// The libretro entry points: a front end loads this shared object, hands it its callbacks and
// calls retro_run once a refresh. The API allows one core a process and calls these in a fixed
// order, so what they share is the one object `core` below, the only state at file scope.
#include "libretro/core_options.h"
#include "libretro/core_session.h"
#include "libretro/retro_api.h"
#include "player/session/controls.h"
#include "player/session/pacing.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace {

using retro_core::CoreSession;

// What the front end needs to hear for sound: silence, at a rate every front end plays.
constexpr int audio_rate_hz = 44100;

// The callbacks stay null until the front end sets them, so each use checks for that first. An
// empty `session` means no content is loaded, and retro_run, retro_reset and the state calls test
// it.
struct Core {
    retro::EnvironmentCallback environment = nullptr;
    retro::VideoRefreshCallback video = nullptr;
    retro::AudioSampleBatchCallback audio = nullptr;
    retro::InputPollCallback input_poll = nullptr;
    retro::InputStateCallback input_state = nullptr;
    bool can_dupe = false;
    retro::PixelFormat format = retro::PixelFormat::xrgb8888;
    // Kept here rather than in retro_load_game because the front end gets a pointer to the
    // vector's data, which then outlives the call.
    std::vector<retro::InputDescriptor>
        descriptors; // what the buttons do, for the front end's menu
    std::optional<CoreSession> session;
    // The picture size last told to the front end. retro_run compares each frame with it, to
    // announce a new size once and not at every refresh.
    player::Size geometry;
    int64_t refreshes = 0; // retro_run calls since the content was loaded
};

Core core; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): the API's one instance

// Answers false before the environment callback is set, so callers treat a missing front end like
// one that refuses the command.
bool ask(unsigned command, void* data) {
    return core.environment != nullptr && core.environment(command, data);
}

retro_core::CoreSettings chosen_settings() {
    // Looks up each key settings_from asks for. A null return means the front end gave no value,
    // and the choice of a default is left to settings_from.
    return retro_core::settings_from([](const char* key) -> const char* {
        retro::Variable variable{key, nullptr};
        return ask(retro::environment_get_variable, &variable) ? variable.value : nullptr;
    });
}

retro::GameGeometry geometry_of(player::Size size) {
    // The maximum is the same whatever `size` is, so a later change of geometry stays within what
    // retro_get_system_av_info announced.
    const player::Size largest = CoreSession::largest_picture_size();
    // Both modes fill a 4:3 monitor.
    return {static_cast<unsigned>(size.width), static_cast<unsigned>(size.height),
            static_cast<unsigned>(largest.width), static_cast<unsigned>(largest.height),
            4.0F / 3.0F};
}

// Audio frames due by the end of refresh `refresh` (from 0), at the VGA's exact refresh rate.
int64_t audio_frames_by(int64_t refresh) {
    // The total is worked out from the start each time and rounded down once, so rounding errors
    // do not add up over a long run. The product is taken in 128 bits to leave room for a large
    // refresh count.
    const player::Rate rate = player::mode_13h_refresh;
    return static_cast<int64_t>(static_cast<__int128>(refresh + 1) * audio_rate_hz * rate.seconds /
                                rate.frames);
}

void send_silence() {
    static constexpr std::array<int16_t, 2 * 1024> silence{};
    // The difference of two running totals, so the count varies to keep the mean exact. At about
    // 70.086 Hz a refresh is worth some 629.2 frames: refresh 0 sends 629, and refresh 4 sends
    // 3146 - 2516 = 630. For refresh 0 the earlier total is 0.
    int64_t frames = audio_frames_by(core.refreshes) - audio_frames_by(core.refreshes - 1);
    while (frames > 0 && core.audio != nullptr) {
        // A frame is a left and a right sample, so the 2048 zeros hold 1024 frames; a larger count
        // would go out in several batches.
        const auto batch = static_cast<std::size_t>(std::min<int64_t>(frames, silence.size() / 2));
        core.audio(silence.data(), batch);
        frames -= static_cast<int64_t>(batch);
    }
}

uint16_t buttons_held() {
    uint16_t buttons = 0;
    if (core.input_state == nullptr) return buttons;
    // Bit n stands for the RetroPad button numbered n: b (0) and start (3) held together give 1 |
    // 8 = 9.
    for (unsigned button = 0; button < retro::button_count; ++button)
        if (core.input_state(0, retro::device_joypad, 0, button) != 0)
            buttons = static_cast<uint16_t>(buttons | 1U << button);
    return buttons;
}

} // namespace

unsigned retro_api_version() {
    return retro::api_version;
}

void retro_set_environment(retro::EnvironmentCallback callback) {
    // Stored before the two calls below, since ask goes through it.
    core.environment = callback;
    bool no_content = true;
    ask(retro::environment_set_support_no_game, &no_content);
    ask(retro::environment_set_variables,
        const_cast<retro::Variable*>(retro_core::core_variables().data()));
}

void retro_set_video_refresh(retro::VideoRefreshCallback callback) {
    core.video = callback;
}

void retro_set_audio_sample(retro::AudioSampleCallback /*callback*/) {}

void retro_set_audio_sample_batch(retro::AudioSampleBatchCallback callback) {
    core.audio = callback;
}

void retro_set_input_poll(retro::InputPollCallback callback) {
    core.input_poll = callback;
}

void retro_set_input_state(retro::InputStateCallback callback) {
    core.input_state = callback;
}

void retro_init() {}

void retro_deinit() {
    core.session.reset();
}

void retro_get_system_info(retro::SystemInfo* info) {
    *info = {"VGA Demos", VGA_DEMOS_VERSION, "", false, false};
}

void retro_get_system_av_info(retro::SystemAvInfo* info) {
    // Does not depend on a session: it gives the mode 13h size that retro_load_game also puts in
    // core.geometry, so the two agree until a frame of another size comes.
    info->geometry = geometry_of({vga::screen_width, vga::screen_height});
    info->timing = {player::mode_13h_refresh.hz(), static_cast<double>(audio_rate_hz)};
}

void retro_set_controller_port_device(unsigned /*port*/, unsigned /*device*/) {}

void retro_reset() {
    if (core.session) core.session->restart();
}

void retro_run() {
    if (!core.session) return;
    // The poll comes before buttons_held, as libretro's input state is that of the last poll.
    if (core.input_poll != nullptr) core.input_poll();
    bool updated = false;
    // Changed options are applied before the frame is computed, so this refresh already follows
    // them.
    if (ask(retro::environment_get_variable_update, &updated) && updated)
        core.session->change(chosen_settings());
    const retro_core::CoreFrame frame = core.session->run(buttons_held());
    if (const auto message = core.session->take_message()) {
        // `shown` only points at the text, which `message` owns until the end of this block, so
        // the call has to stay inside it. The duration goes from milliseconds to refreshes.
        retro::Message shown{
            message->c_str(),
            static_cast<unsigned>(player::message_ms * player::vga_refresh_hz / 1000)};
        ask(retro::environment_set_message, &shown);
    }
    // The new geometry is announced before the first frame of that size is handed over.
    if (frame.size != core.geometry) {
        retro::GameGeometry geometry = geometry_of(frame.size);
        ask(retro::environment_set_geometry, &geometry);
        core.geometry = frame.size;
    }
    if (core.video != nullptr)
        core.video(frame.changed || !core.can_dupe ? frame.pixels : nullptr,
                   static_cast<unsigned>(frame.size.width),
                   static_cast<unsigned>(frame.size.height), frame.pitch_bytes);
    // Uses the number of the refresh being finished, so the count goes up only afterwards.
    send_silence();
    ++core.refreshes;
}

std::size_t retro_serialize_size() {
    return CoreSession::state_size;
}

bool retro_serialize(void* data, std::size_t size) {
    // A larger buffer is accepted, but exactly state_size bytes of it are handed to save.
    if (!core.session || size < CoreSession::state_size) return false;
    core.session->save(std::span<uint8_t, CoreSession::state_size>(static_cast<uint8_t*>(data),
                                                                   CoreSession::state_size));
    return true;
}

bool retro_unserialize(const void* data, std::size_t size) {
    return core.session &&
           core.session->restore(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size));
}

void retro_cheat_reset() {}

void retro_cheat_set(unsigned /*index*/, bool /*enabled*/, const char* /*code*/) {}

bool retro_load_game(const retro::GameInfo* /*game*/) {
    // XRGB8888 keeps every colour exact; RGB565 only where the front end refuses it.
    core.format = retro::PixelFormat::xrgb8888;
    // The format is settled before the session is made, because the session is built for it. If
    // both formats are refused, loading fails and no new session is made.
    if (!ask(retro::environment_set_pixel_format, &core.format)) {
        core.format = retro::PixelFormat::rgb565;
        if (!ask(retro::environment_set_pixel_format, &core.format)) return false;
    }
    // Cleared first, so a front end that does not answer the query gets the pixels at every
    // refresh.
    core.can_dupe = false;
    ask(retro::environment_get_can_dupe, &core.can_dupe);

    core.descriptors.clear();
    for (const retro_core::PadControl& control : retro_core::pad_controls())
        core.descriptors.push_back({0, retro::device_joypad, 0,
                                    static_cast<unsigned>(control.button), control.description});
    // The null description ends the list, as the call passes no length.
    core.descriptors.push_back({0, 0, 0, 0, nullptr});
    ask(retro::environment_set_input_descriptors, core.descriptors.data());

    // Replaces a session still held from an earlier load.
    core.session.emplace(chosen_settings(), core.format);
    core.geometry = {vga::screen_width, vga::screen_height};
    core.refreshes = 0;
    return true;
}

bool retro_load_game_special(unsigned /*type*/, const retro::GameInfo* /*info*/,
                             std::size_t /*count*/) {
    return false;
}

void retro_unload_game() {
    core.session.reset();
}

unsigned retro_get_region() {
    return retro::region_ntsc;
}

void* retro_get_memory_data(unsigned /*id*/) {
    return nullptr;
}

std::size_t retro_get_memory_size(unsigned /*id*/) {
    return 0;
}
