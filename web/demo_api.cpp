// What the page calls: a program and its machine, pulled boundary by boundary.
#include "player/session/demo.h"
#include "player/session/pacing.h"
#include "player/session/picture.h"
#include "player/session/playback.h"
#include "player/text/code_page_437.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <emscripten/emscripten.h>
#include <string>
#include <string_view>

namespace {

constexpr int rgba_bytes = 4 * vga::visible_bytes;

struct DemoSession {
    explicit DemoSession(const player::Demo& demo) : playback(demo) {}

    player::Playback playback;
    std::array<uint8_t, rgba_bytes> rgba{};
    std::string phase;
};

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

EMSCRIPTEN_KEEPALIVE int demo_refresh_hz() {
    return player::vga_refresh_hz;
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

// One of the sixteen standard colours as 0xRRGGBB.
EMSCRIPTEN_KEEPALIVE int demo_standard_colour(int index) {
    const player::Rgb colour = player::to_rgb(vga::standard_colour(index));
    return colour[0] << 16 | colour[1] << 8 | colour[2];
}

EMSCRIPTEN_KEEPALIVE int demo_boundary_count(const DemoSession* session) {
    return session->playback.demo().boundary_count;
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
    const vga::Machine& machine = session->playback.machine();
    std::array<std::array<uint8_t, 4>, 256> rgba_of{};
    for (std::size_t index = 0; index < rgba_of.size(); ++index) {
        const player::Rgb colour = player::to_rgb(machine.palette[index]);
        rgba_of[index] = {colour[0], colour[1], colour[2], 255};
    }
    for (std::size_t i = 0; i < vga::visible_bytes; ++i)
        std::copy_n(rgba_of[machine.video_memory[i]].begin(), 4, session->rgba.begin() + 4 * i);
    return session->rgba.data();
}

// Character then attribute byte of each of the 80 x 25 cells, row by row.
EMSCRIPTEN_KEEPALIVE const uint8_t* demo_text_screen(const DemoSession* session) {
    return session->playback.machine().text_screen.data();
}

EMSCRIPTEN_KEEPALIVE int demo_cursor_row(const DemoSession* session) {
    return session->playback.machine().cursor_row;
}

EMSCRIPTEN_KEEPALIVE int demo_cursor_column(const DemoSession* session) {
    return session->playback.machine().cursor_column;
}

} // extern "C"
