// What the page calls: a program and its machine, pulled boundary by boundary.
#include "player/picture/crt.h"
#include "player/picture/picture.h"
#include "player/picture/scale.h"
#include "player/session/controls.h"
#include "player/session/demo.h"
#include "player/session/pacing.h"
#include "player/session/playback.h"
#include "player/text/code_page_437.h"
#include "player/text/console_font.h"
#include "player/text/psf_font.h"
#include "player/text/text_picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <emscripten/emscripten.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t text_pixels =
    std::size_t{player::text_picture_width} * std::size_t{player::text_picture_height};

struct DemoSession {
    explicit DemoSession(const player::Demo& demo) : playback(demo) {}

    player::Playback playback;
    std::array<uint8_t, 4 * vga::visible_bytes> rgba{};
    std::vector<uint8_t> text_rgba = std::vector<uint8_t>(4 * text_pixels);
    player::IndexedImage text;      // the text screen as last painted
    std::array<uint8_t, 768> rgb{}; // a palette as 8-bit colours
    std::string phase;
};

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
void write_rgba(const player::IndexedPicture& picture, uint8_t* rgba) {
    std::array<uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const player::Rgb colour = player::to_rgb((*picture.palette)[i]);
        colours[i] = uint32_t{colour[0]} | uint32_t{colour[1]} << 8 | uint32_t{colour[2]} << 16 |
                     0xFF000000u;
    }
    player::scale_nearest(picture, colours,
                          player::PixelArea<uint32_t>{rgba, 4 * std::ptrdiff_t{picture.width},
                                                      picture.width, picture.height});
}

// The window's painter, in the console font built into the page.
const player::TextPainter& text_painter() {
    static const player::TextPainter painter(player::parse_psf(console_font_psf()));
    return painter;
}

const player::Demo* find_spec(std::string_view name) {
    for (const player::Demo* demo : {&player::intro_demo, &player::burn_demo})
        if (demo->name == name) return demo;
    return nullptr;
}

} // namespace

extern "C" {

// A new run of the named program, before its first boundary; null for an unknown name.
EMSCRIPTEN_KEEPALIVE DemoSession* demo_open(const char* program_name) {
    const player::Demo* demo = find_spec(program_name);
    return demo ? new DemoSession(*demo) : nullptr;
}

EMSCRIPTEN_KEEPALIVE void demo_close(DemoSession* session) {
    delete session;
}

EMSCRIPTEN_KEEPALIVE int demo_screen_width() {
    return vga::screen_width;
}
EMSCRIPTEN_KEEPALIVE int demo_screen_height() {
    return vga::screen_height;
}
EMSCRIPTEN_KEEPALIVE int demo_text_columns() {
    return vga::text_columns;
}
EMSCRIPTEN_KEEPALIVE int demo_text_rows() {
    return vga::text_rows;
}

// Mode 13h's refresh as a fraction, frames in seconds, and mode 03h's.
EMSCRIPTEN_KEEPALIVE double demo_refresh_frames() {
    return static_cast<double>(player::mode_13h_refresh.frames);
}
EMSCRIPTEN_KEEPALIVE double demo_refresh_seconds() {
    return static_cast<double>(player::mode_13h_refresh.seconds);
}
EMSCRIPTEN_KEEPALIVE double demo_text_refresh_frames() {
    return static_cast<double>(player::mode_03h_refresh.frames);
}
EMSCRIPTEN_KEEPALIVE double demo_text_refresh_seconds() {
    return static_cast<double>(player::mode_03h_refresh.seconds);
}

// The page's rows of the table of keys, a row a line: the keys (separated by 1Fh), how a person
// reads them, the action's name and what it does, separated by tabs.
EMSCRIPTEN_KEEPALIVE const char* demo_controls() {
    static const std::string table = [] {
        std::string text;
        for (const player::ShownControl& control :
             player::controls_in(player::on_the_page, player::intro_demo)) {
            for (std::size_t i = 0; i < control.keys.size(); ++i) {
                if (i > 0) text += '\x1f';
                text += control.keys[i];
            }
            text += '\t';
            for (std::size_t i = 0; i < control.labels.size(); ++i) {
                if (i > 0) text += ", ";
                text += control.labels[i];
            }
            text += '\t';
            text += player::action_name(control.action);
            text += '\t';
            text += control.description;
            text += '\n';
        }
        return text;
    }();
    return table.c_str();
}

EMSCRIPTEN_KEEPALIVE int demo_text_hold_seconds() {
    return player::text_hold_seconds;
}

EMSCRIPTEN_KEEPALIVE int demo_text_picture_width() {
    return player::text_picture_width;
}
EMSCRIPTEN_KEEPALIVE int demo_text_picture_height() {
    return player::text_picture_height;
}

// The first text-mode refresh after `refresh_count` at which the cursor blinks.
EMSCRIPTEN_KEEPALIVE double demo_next_blink(double refresh_count) {
    return static_cast<double>(player::next_blink(static_cast<int64_t>(refresh_count)));
}

// The 256 characters of the text screen's character set, in byte order, as one UTF-8 string.
EMSCRIPTEN_KEEPALIVE const char* demo_code_page_437() {
    static const std::string characters = [] {
        std::string text;
        for (int byte = 0; byte < 256; ++byte)
            text += player::code_page_437(static_cast<uint8_t>(byte));
        return text;
    }();
    return characters.c_str();
}

EMSCRIPTEN_KEEPALIVE int demo_boundary_count(const DemoSession* session) {
    return session->playback.demo().boundary_count;
}

// Goes to a position in the run: boundary 1 to the count, or count + 1 for the text screen at
// the end; backwards too.
EMSCRIPTEN_KEEPALIVE void demo_seek(DemoSession* session, int position) {
    player::Playback& playback = session->playback;
    if (position > playback.demo().boundary_count) {
        playback.run_to_end();
    } else {
        playback.seek(position);
    }
}

// The first boundary of the program's phase `index` (from 0), or 0 where it has none.
EMSCRIPTEN_KEEPALIVE int demo_phase_start(const DemoSession* session, int index) {
    const std::span<const int> starts = session->playback.demo().phase_starts;
    return index >= 0 && index < static_cast<int>(starts.size())
               ? starts[static_cast<std::size_t>(index)]
               : 0;
}

// Runs to the next boundary and returns its number, or 0 once the program has ended.
EMSCRIPTEN_KEEPALIVE int demo_advance(DemoSession* session) {
    player::Playback& playback = session->playback;
    playback.seek(playback.computed() + 1);
    return playback.ended() ? 0 : playback.computed();
}

// The last boundary reached, 0 before the first.
EMSCRIPTEN_KEEPALIVE int demo_boundary(const DemoSession* session) {
    return session->playback.computed();
}

EMSCRIPTEN_KEEPALIVE const char* demo_phase(DemoSession* session) {
    const auto frame = session->playback.current();
    session->phase = frame ? vga::phase_name(frame->phase) : std::string_view{};
    return session->phase.c_str();
}

EMSCRIPTEN_KEEPALIVE bool demo_ended(const DemoSession* session) {
    return session->playback.ended();
}

// The visible picture as opaque 8-bit RGBA, ready for a canvas.
EMSCRIPTEN_KEEPALIVE const uint8_t* demo_picture(DemoSession* session) {
    write_rgba(player::graphics_picture(session->playback.machine()), session->rgba.data());
    return session->rgba.data();
}

// The text screen as the window paints it, 720 x 400 opaque RGBA, with the cursor as it is
// `refresh_count` text-mode refreshes after the screen appeared.
EMSCRIPTEN_KEEPALIVE const uint8_t* demo_text_picture(DemoSession* session, double refresh_count) {
    const bool lit = player::cursor_lit(static_cast<int64_t>(refresh_count));
    session->text = text_painter().paint(session->playback.machine(), lit);
    write_rgba(session->text.view(), session->text_rgba.data());
    return session->text_rgba.data();
}

// The picture's palette indices and its palette as 8-bit colours, for an exact PNG: the
// graphics picture, or the text screen as last painted.
EMSCRIPTEN_KEEPALIVE const uint8_t* demo_picture_indices(const DemoSession* session) {
    return session->playback.machine().video_memory.data();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* demo_picture_palette(DemoSession* session) {
    return palette_bytes(session->playback.machine().palette, session->rgb);
}
EMSCRIPTEN_KEEPALIVE const uint8_t* demo_text_indices(const DemoSession* session) {
    return session->text.indices.data();
}
EMSCRIPTEN_KEEPALIVE const uint8_t* demo_text_palette(DemoSession* session) {
    return palette_bytes(session->text.palette, session->rgb);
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

// Character then attribute byte of each of the 80 x 25 cells, row by row.
EMSCRIPTEN_KEEPALIVE const uint8_t* demo_text_screen(const DemoSession* session) {
    return session->playback.machine().text_screen.data();
}

} // extern "C"
