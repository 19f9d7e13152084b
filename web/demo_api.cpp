// What the page calls: a program, its machine and the players' own controls and pacing, driven
// by the page's clock (performance.now() milliseconds) and named keys. The page keeps only what
// a page alone can do: the document, its events, downloads and the monitor's shader.
#include "player/picture/crt.h"
#include "player/picture/layout.h"
#include "player/picture/picture.h"
#include "player/picture/scale.h"
#include "player/session/controls.h"
#include "player/session/demo.h"
#include "player/session/frame_pacer.h"
#include "player/session/pacing.h"
#include "player/session/playback.h"
#include "player/session/player_controls.h"
#include "player/text/console_font.h"
#include "player/text/psf_font.h"
#include "player/text/text_output.h"
#include "player/text/text_picture.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <emscripten/emscripten.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using player::Action;
using player::Clock;

constexpr std::size_t text_pixels =
    std::size_t{player::text_picture_width} * std::size_t{player::text_picture_height};

constexpr Clock::duration text_hold = std::chrono::seconds(player::text_hold_seconds);

// The page's clock (performance.now() milliseconds) as the players' clock, and back; infinity
// for never.
Clock::time_point page_time(double ms) {
    return Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
}

double page_ms(Clock::time_point time) {
    if (time == Clock::time_point::max()) return __builtin_inf();
    return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

// What the page is left to do after a key or a control, as bits.
enum Outcome : int {
    known = 1,      // one of the table's keys: the browser does nothing more with it
    screenshot = 2, // download the picture on screen
    fullscreen = 4, // full screen, or back
    crt = 8,        // the monitor's picture, or the exact one
    quit = 16,      // leave full screen: the page has paused, and put away what was over it
};

// What demo_tick found, as bits.
enum Shown : int {
    new_picture = 1, // a boundary to draw
    new_text = 2,    // the text screen to draw: it has just appeared, or its cursor blinked
    ended = 4,       // the run reached its end while playing
};

struct PageSession {
    PageSession(const player::Demo& demo, std::optional<player::Rate> rate, bool paused, bool loop)
        : playback(demo), pacer(rate, demo.boundary_count, paused),
          controls(demo, demo.whole_run(), pacer), loop(loop) {}

    int count() const { return static_cast<int>(pacer.count()); }
    bool at_text() const { return controls.shows_text_screen(shown_slot); }

    // Play on; from the first boundary where the run has ended.
    void play(Clock::time_point now) {
        if (pacer.at_end()) pacer.seek(0, now);
        pacer.resume(now);
    }

    int apply(player::KeyAction key, Clock::time_point now) {
        if (key.action == Action::pause && pacer.paused()) {
            play(now);
            return known;
        }
        const player::PlayerControls::Outcome outcome = controls.apply(key, now);
        if (outcome.quit) {
            // A page cannot close itself: it pauses and puts away what is over the picture.
            pacer.pause();
            if (controls.show_info()) controls.apply({Action::info}, now);
            if (controls.show_help()) controls.apply({Action::help}, now);
        }
        return known | (outcome.screenshot ? screenshot : 0) |
               (outcome.fullscreen ? fullscreen : 0) | (outcome.crt ? crt : 0) |
               (outcome.quit ? quit : 0);
    }

    int tick(Clock::time_point now) {
        int64_t slot = pacer.choose(now);
        if (slot == pacer.count() && shown_slot == slot && loop && !pacer.paused() &&
            now >= hold_end()) {
            pacer.seek(0, now);
            slot = pacer.choose(now);
        }
        int shown = 0;
        if (slot >= pacer.count() && slot != shown_slot) {
            end_since = now;
            if (!pacer.paused()) {
                shown |= ended;
                if (!loop) pacer.pause(); // it stops there
            }
        }
        // Burn leaves a blank text screen: its end shows its last boundary, as in the players.
        if (!controls.shows_text_screen(slot)) {
            if (slot != shown_slot) {
                playback.seek(controls.boundary_of(slot));
                shown |= new_picture;
            }
        } else if (slot != shown_slot) {
            playback.run_to_end();
            paint_text(0);
            shown |= new_text;
        } else if (const int64_t refresh = player::mode_03h_refresh.due_index(now - end_since);
                   player::cursor_lit(refresh) != player::cursor_lit(text_refresh)) {
            paint_text(refresh);
            shown = new_text;
        }
        shown_slot = slot;
        return shown;
    }

    // When the picture next changes by itself: the next boundary due, the cursor's blink, the
    // end of the text screen's hold.
    Clock::time_point wake() const {
        Clock::time_point next = pacer.next_due();
        if (controls.shows_text_screen(shown_slot))
            next = std::min(next, end_since + player::mode_03h_refresh.time_of(
                                                  player::next_blink(text_refresh)));
        if (shown_slot == pacer.count() && loop && !pacer.paused())
            next = std::min(next, hold_end());
        return next;
    }

    Clock::time_point hold_end() const { return end_since + text_hold; }

    // The text screen as it is `refresh` text-mode refreshes after it appeared.
    void paint_text(int64_t refresh) {
        text_refresh = refresh;
        text = text_painter().paint(playback.machine(), player::cursor_lit(refresh));
    }

    static const player::TextPainter& text_painter() {
        static const player::TextPainter painter(player::parse_built_in_psf(console_font_psf()));
        return painter;
    }

    player::Playback playback;
    player::FramePacer pacer;
    player::PlayerControls controls;
    bool loop;
    int64_t shown_slot = -1;
    Clock::time_point end_since{}; // when the end (the text screen) appeared
    int64_t text_refresh = 0;      // the refresh it was last painted at
    player::IndexedImage text;     // the text screen as last painted
    std::array<uint8_t, 4 * vga::visible_bytes> rgba{};
    std::vector<uint8_t> text_rgba = std::vector<uint8_t>(4 * text_pixels);
    std::array<uint8_t, 768> rgb{}; // a palette as 8-bit colours
};

// What the page hands in (a program's, a key's or an action's name) and what it reads back:
// each call reads or writes them at once, so that any number of sessions share them.
std::array<char, 64> input{};
std::string output;

std::string_view input_text() {
    return {input.data(), static_cast<std::size_t>(std::find(input.begin(), input.end() - 1, '\0') -
                                                   input.begin())};
}

const char* put(std::string text) {
    output = std::move(text);
    return output.c_str();
}

const player::Demo* find_demo(std::string_view name) {
    for (const player::Demo* demo : {&player::intro_demo, &player::burn_demo})
        if (demo->name == name) return demo;
    return nullptr;
}

// A palette's 256 entries as 8-bit red, green and blue.
const uint8_t* palette_bytes(const vga::Palette& palette, std::array<uint8_t, 768>& bytes) {
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const player::Rgb colour = player::to_rgb(palette[i]);
        std::copy(colour.begin(), colour.end(), bytes.begin() + 3 * i);
    }
    return bytes.data();
}

// Each pixel of the picture through its palette, as opaque 8-bit RGBA: in WebAssembly's
// little-endian memory one 32-bit word, red | green << 8 | blue << 16 | 255 << 24, per pixel.
const uint8_t* write_rgba(const player::IndexedPicture& picture, uint8_t* rgba) {
    std::array<uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const player::Rgb colour = player::to_rgb((*picture.palette)[i]);
        colours[i] = uint32_t{colour[0]} | uint32_t{colour[1]} << 8 | uint32_t{colour[2]} << 16 |
                     0xFF000000u;
    }
    player::scale_nearest(picture, colours,
                          player::PixelArea<uint32_t>{rgba, 4 * std::ptrdiff_t{picture.width},
                                                      picture.width, picture.height});
    return rgba;
}

// The page's rows of the table of keys, for the program with the most of them: a page plays
// either.
const std::vector<player::ShownControl>& page_controls() {
    static const std::vector<player::ShownControl> rows =
        player::controls_in(player::on_the_page, player::intro_demo);
    return rows;
}

// "s, F12": the keys of a row as a person reads them.
std::string label_of(const player::ShownControl& control) {
    std::string label;
    for (const std::string& part : control.labels) label += (label.empty() ? "" : ", ") + part;
    return label;
}

// The page's row of the action named in the input ("step_back"), if it has one.
const player::ShownControl* named_control() {
    for (const player::ShownControl& control : page_controls())
        if (player::action_name(control.action) == input_text()) return &control;
    return nullptr;
}

int act_for(PageSession* session, std::optional<player::KeyAction> key, double now_ms) {
    return key ? session->apply(*key, page_time(now_ms)) : 0;
}

} // namespace

extern "C" {

// The buffer the page writes a name into, 63 bytes of UTF-8 at most and a zero.
EMSCRIPTEN_KEEPALIVE char* demo_input() {
    return input.data();
}

// A new run of the program named in the input, showing its first boundary at `fps` boundaries
// a second (0 for the VGA's refresh, -1 for each in turn, one at every display refresh);
// null for an unknown name.
EMSCRIPTEN_KEEPALIVE PageSession* demo_open(int fps, bool paused, bool loop) {
    const player::Demo* demo = find_demo(input_text());
    if (demo == nullptr) return nullptr;
    std::optional<player::Rate> rate = player::mode_13h_refresh;
    if (fps < 0) rate.reset();
    if (fps > 0) rate = player::Rate{fps, 1};
    return new PageSession(*demo, rate, paused, loop);
}

EMSCRIPTEN_KEEPALIVE void demo_close(PageSession* session) {
    delete session;
}

EMSCRIPTEN_KEEPALIVE int demo_largest_fps() {
    return player::largest_fps;
}
EMSCRIPTEN_KEEPALIVE int demo_message_ms() {
    return player::message_ms;
}
EMSCRIPTEN_KEEPALIVE int demo_slowest() {
    return player::FramePacer::slowest;
}
EMSCRIPTEN_KEEPALIVE int demo_fastest() {
    return player::FramePacer::fastest;
}
// "1/4x", "16x"
EMSCRIPTEN_KEEPALIVE const char* demo_speed_text(int exponent) {
    return put(player::speed_text(exponent));
}

// The keys as the page's help lists them: a label, a tab and what it does, a row a line.
EMSCRIPTEN_KEEPALIVE const char* demo_help() {
    std::string help;
    for (const player::ShownControl& control : page_controls()) {
        help += label_of(control);
        help += '\t';
        help += control.description;
        help += '\n';
    }
    return put(help);
}

// The label and the description of the action named in the input, for a control's title.
EMSCRIPTEN_KEEPALIVE const char* demo_action_title() {
    const player::ShownControl* control = named_control();
    return put(control ? control->description + " (" + label_of(*control) + ")" : "");
}

// The key named in the input, as the table names keys ("ArrowLeft", "Shift+ArrowLeft", "f",
// "Click", "WheelUp"): the Outcome bits, 0 for a key that is not the page's.
EMSCRIPTEN_KEEPALIVE int demo_key(PageSession* session, double now_ms) {
    return act_for(session, player::action_for_key(input_text(), player::on_the_page), now_ms);
}

// Whether the key named in the input is one of the page's.
EMSCRIPTEN_KEEPALIVE bool demo_has_key() {
    return player::action_for_key(input_text(), player::on_the_page).has_value();
}

// The action named in the input ("step_back"), as a control of the page does it.
EMSCRIPTEN_KEEPALIVE int demo_act(PageSession* session, double now_ms) {
    const player::ShownControl* control = named_control();
    return control ? act_for(session, player::KeyAction{control->action}, now_ms) : 0;
}

EMSCRIPTEN_KEEPALIVE void demo_play(PageSession* session, double now_ms) {
    session->play(page_time(now_ms));
}
EMSCRIPTEN_KEEPALIVE void demo_pause(PageSession* session) {
    session->pacer.pause();
}
// Slot 0 to count - 1 is a boundary, slot count the text screen; playing or paused as before.
EMSCRIPTEN_KEEPALIVE void demo_seek(PageSession* session, int slot, double now_ms) {
    session->pacer.seek(slot, page_time(now_ms));
}
EMSCRIPTEN_KEEPALIVE void demo_set_speed(PageSession* session, int exponent, double now_ms) {
    session->pacer.set_speed(exponent, page_time(now_ms));
}

// Chooses what is due at `now_ms` and brings the machine there: the Shown bits.
EMSCRIPTEN_KEEPALIVE int demo_tick(PageSession* session, double now_ms) {
    return session->tick(page_time(now_ms));
}
// When the picture next changes by itself, in the same milliseconds; infinity for never.
EMSCRIPTEN_KEEPALIVE double demo_wake(const PageSession* session) {
    return page_ms(session->wake());
}

EMSCRIPTEN_KEEPALIVE int demo_count(const PageSession* session) {
    return session->count();
}
EMSCRIPTEN_KEEPALIVE int demo_slot(const PageSession* session) {
    return static_cast<int>(session->pacer.chosen());
}
// The boundary a slot shows, 0 for the text screen (burn's end shows its last boundary).
EMSCRIPTEN_KEEPALIVE int demo_boundary_of(const PageSession* session, int slot) {
    return session->controls.boundary_of(slot);
}
EMSCRIPTEN_KEEPALIVE bool demo_playing(const PageSession* session) {
    return !session->pacer.paused();
}
EMSCRIPTEN_KEEPALIVE int demo_speed(const PageSession* session) {
    return session->pacer.speed();
}
EMSCRIPTEN_KEEPALIVE bool demo_show_info(const PageSession* session) {
    return session->controls.show_info();
}
EMSCRIPTEN_KEEPALIVE bool demo_show_help(const PageSession* session) {
    return session->controls.show_help();
}
// The phase of what is shown, "text" for the text screen.
EMSCRIPTEN_KEEPALIVE const char* demo_phase(const PageSession* session) {
    const auto frame = session->playback.current();
    return put(std::string(session->at_text() || !frame ? "text" : vga::phase_name(frame->phase)));
}
// The time of the slot in the run at the VGA's pace, and the run's length, in seconds.
EMSCRIPTEN_KEEPALIVE double demo_time(int slot) {
    return std::chrono::duration<double>(player::mode_13h_refresh.time_of(slot)).count();
}
// "560 of 979  rotozoom  0:08.0 / 0:14.0", or "text screen  0:14.0 / 0:14.0".
EMSCRIPTEN_KEEPALIVE const char* demo_status(const PageSession* session) {
    const int64_t slot = session->pacer.chosen();
    const std::string time = player::clock_text(player::mode_13h_refresh.time_of(slot)) + " / " +
                             player::clock_text(player::mode_13h_refresh.time_of(session->count()));
    const auto frame = session->playback.current();
    const int boundary = session->controls.boundary_of(slot);
    if (boundary == 0 || !frame) return put("text screen  " + time);
    return put(std::to_string(boundary) + " of " + std::to_string(session->count()) + "  " +
               std::string(vga::phase_name(frame->phase)) + "  " + time);
}
// The line 'i' shows over the picture.
EMSCRIPTEN_KEEPALIVE const char* demo_info(const PageSession* session) {
    return put(session->controls.info_line(session->playback));
}
// "intro-0560.png", or "intro-text.png" for the text screen.
EMSCRIPTEN_KEEPALIVE const char* demo_screenshot_name(const PageSession* session) {
    const int boundary = session->controls.boundary_of(session->pacer.chosen());
    return put(player::screenshot_stem(session->playback.demo().name,
                                       boundary > 0 ? std::optional(boundary) : std::nullopt) +
               ".png");
}

// The text screen's characters as UTF-8, 25 lines of 80, to select, copy and read aloud.
EMSCRIPTEN_KEEPALIVE const char* demo_text_lines(const PageSession* session) {
    std::string lines;
    for (int row = 0; row < vga::text_rows; ++row)
        lines += (row > 0 ? "\n" : "") + player::text_row(session->playback.machine(), row);
    return put(lines);
}

// The shown picture as opaque 8-bit RGBA, ready for a canvas: 320 x 200, or 720 x 400 for the
// text screen as the window paints it, the cursor as it is now.
EMSCRIPTEN_KEEPALIVE const uint8_t* demo_picture(PageSession* session) {
    if (session->at_text()) return write_rgba(session->text.view(), session->text_rgba.data());
    return write_rgba(player::graphics_picture(session->playback.machine()), session->rgba.data());
}

// The shown picture's palette indices and its palette as 8-bit colours, for an exact PNG and
// the monitor's picture.
EMSCRIPTEN_KEEPALIVE const uint8_t* demo_indices(const PageSession* session) {
    if (session->at_text()) return session->text.indices.data();
    return session->playback.machine().video_memory.data();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* demo_palette(PageSession* session) {
    return palette_bytes(session->at_text() ? session->text.palette
                                            : session->playback.machine().palette,
                         session->rgb);
}

// The largest whole multiple of the picture's 4:3 shape (320 x 240) that fits in an area: its
// width and height, 0 where not even one fits.
EMSCRIPTEN_KEEPALIVE const int* demo_fit_whole(int width, int height) {
    static std::array<int, 2> fit{};
    const player::PixelFit whole =
        player::fit_whole_multiple(player::shown_size(vga::screen_width, true), {width, height});
    const player::Size size = whole.scale >= 1 ? whole.size : player::Size{};
    fit = {size.width, size.height};
    return fit.data();
}

// The shape of a picture's pixels on the page (4:3), as pixels per unit across and down: the
// pHYs chunk of the screenshot, as the players write it.
EMSCRIPTEN_KEEPALIVE const int* demo_pixel_shape(int width, int height) {
    static std::array<int, 2> shape{};
    const player::Size per_unit = player::pixel_shape({width, height}, true);
    shape = {per_unit.width, per_unit.height};
    return shape.data();
}

// The monitor's model for a canvas of width x height and a picture of its size, as the tables
// the CPU reference draws with (player/picture/crt.h), for the page's shader to read: the
// vertical taps, the horizontal taps, the encoding's levels, then the addresses of the vertical
// table, the first rows, the horizontal table, the first columns and the two encodings.
EMSCRIPTEN_KEEPALIVE const uint32_t* demo_crt_tables(int width, int height, int picture_width,
                                                     int picture_height) {
    static player::CrtTables tables;
    static std::array<uint32_t, 9> fields{};
    tables = player::crt_tables({width, height}, {picture_width, picture_height});
    const player::CrtEncoding& encoding = player::crt_encoding();
    const auto address = [](const void* data) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
    };
    fields = {static_cast<uint32_t>(tables.vertical_taps),
              static_cast<uint32_t>(tables.horizontal_taps),
              static_cast<uint32_t>(player::crt_encoding_levels),
              address(tables.vertical.data()),
              address(tables.first_row.data()),
              address(tables.horizontal.data()),
              address(tables.first_column.data()),
              address(encoding.on.data()),
              address(encoding.off.data())};
    return fields.data();
}

} // extern "C"
