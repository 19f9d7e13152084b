#pragma once

#include "libretro/retro_api.h"
#include "player/picture/crt.h"
#include "player/picture/drawn_picture.h"
#include "player/picture/layout.h"
#include "player/picture/picture.h"
#include "player/session/controls.h"
#include "player/session/demo.h"
#include "player/session/frame_pacer.h"
#include "player/session/playback.h"
#include "player/session/player_controls.h"
#include "player/text/text_picture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace retro_core {

// What a person chooses in the front end's core options.
struct CoreSettings {
    const player::Demo* demo = &player::intro_demo;
    bool loop = true; // after the end is held, play again from the first boundary
    int speed = 0;    // 2^speed times the VGA's pace, within the pacer's range
    bool crt = false; // the picture as a VGA monitor showed it
};

// What a RetroPad button does in the core.
enum class PadCommand : uint8_t {
    pause,
    step_back,
    step_forward,
    second_back,
    second_forward,
    first,
    previous_phase,
    next_phase,
    slower,
    faster,
    real_speed,
    crt,
    info,
    other_program,
};

struct PadControl {
    retro::Button button;
    PadCommand command;
    const char* description;
};

// The buttons, as the front end's input descriptors list them.
std::span<const PadControl> pad_controls();

// The picture a refresh shows: XRGB8888 (0x00RRGGBB) or RGB565 pixels.
struct CoreFrame {
    const void* pixels = nullptr;
    player::Size size;
    std::size_t pitch_bytes = 0;
    bool changed = true; // false: the same picture as the refresh before
};

// The VGA's picture on a RetroPad front end: one call of run() per refresh of mode 13h, with no
// clock of its own, so that the front end's pace (fast forward, slow motion, rewind) is the
// core's. The boundary due at each refresh is chosen by the player's own pacer, the buttons act
// through the player's controls, and every picture is the exact one of its boundary (or the
// monitor model's picture of it).
class CoreSession {
  public:
    CoreSession(const CoreSettings& settings, retro::PixelFormat format);

    // One refresh, with the buttons held now (bit n for button n).
    CoreFrame run(uint16_t buttons);
    // The options changed; a new program starts from its first boundary.
    void change(const CoreSettings& settings);
    // The program again from its first boundary, as the options say.
    void restart() { start(settings_); }
    // A line for the front end to show over the picture, once.
    std::optional<std::string> take_message();

    // The size that holds every picture: the monitor's and the text screen's (720 x 400).
    static player::Size largest_picture_size();

    // A save state: where the run is and how it plays, from which the machine is computed again
    // (the playback's snapshots make that quick in both directions).
    static constexpr std::size_t state_size = 64;
    void save(std::span<uint8_t, state_size> state) const;
    bool restore(std::span<const uint8_t> state);

  private:
    struct Anchor {
        int64_t refresh = 0; // when the pacer was last anchored
        int64_t slot = 0;    // and at which slot
    };

    void start(const CoreSettings& settings);
    player::Clock::time_point now() const;
    int64_t choose();
    void command(PadCommand command);
    player::PlayerControls::Outcome apply(player::KeyAction action);
    void paint(int64_t slot, bool cursor_lit);
    CoreFrame frame() const;

    CoreSettings settings_;
    retro::PixelFormat format_;
    std::unique_ptr<player::Playback> playback_;
    std::unique_ptr<player::FramePacer> pacer_;
    std::unique_ptr<player::PlayerControls> controls_;
    const player::TextPainter* text_painter_ = nullptr;
    player::DrawnPicture drawn_;
    player::CrtPainter crt_painter_;
    int64_t refresh_ = 0; // refreshes run since the program started
    Anchor anchor_;
    std::optional<int64_t> end_since_; // the refresh at which the end was first shown
    uint16_t held_ = 0;
    std::optional<std::string> message_;

    // What the picture holds: the slot drawn, the cursor's phase and the look.
    std::optional<int64_t> drawn_slot_;
    bool drawn_cursor_ = false;
    bool drawn_crt_ = false;
    player::Size size_{vga::screen_width, vga::screen_height};
    std::vector<uint32_t> xrgb_;
    std::vector<uint16_t> rgb565_;
};

} // namespace retro_core
