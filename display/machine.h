#pragma once

#include "display/palette.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vga {

constexpr int screen_width = 320;
constexpr int screen_height = 200;
constexpr int visible_bytes = screen_width * screen_height;
constexpr int text_columns = 80;
constexpr int text_rows = 25;
constexpr int text_screen_bytes = text_columns * text_rows * 2;

constexpr uint16_t dac_write_index_port = 0x3C8;
constexpr uint16_t dac_data_port = 0x3C9;

enum class VideoMode : uint8_t { text_03h, graphics_13h };

// Everything a program can see of the PC: the VGA adapter's memory and DAC,
// the BIOS text screen and cursor, the interrupt flag and DOS's exit status.
struct Machine {
    // Addressed by a 16-bit offset, so every index wraps within the 64 KiB window. Aligned to a
    // cache line so that the fast paths' wide loads split as few lines as they can.
    alignas(64) std::array<uint8_t, 65536> video_memory{};
    Palette palette = default_palette();
    // Character then attribute byte for each cell, row by row.
    std::array<uint8_t, text_screen_bytes> text_screen = blank_text_screen();
    int cursor_row = 0;
    int cursor_column = 0;
    VideoMode mode = VideoMode::text_03h;
    bool interrupts_masked = false;
    std::optional<uint8_t> exit_status;

    uint8_t& vram(uint16_t offset) { return video_memory[offset]; }
    uint8_t vram(uint16_t offset) const { return video_memory[offset]; }

    void enter_graphics_mode();
    void enter_text_mode();
    void place_cursor(int row, int column);
    void mask_interrupts() { interrupts_masked = true; }
    void unmask_interrupts() { interrupts_masked = false; }
    void end_program(uint8_t status) { exit_status = status; }
    void out(uint16_t port, uint8_t value);

    uint8_t& text_character(int row, int column) { return text_screen[cell(row, column)]; }
    uint8_t& text_attribute(int row, int column) { return text_screen[cell(row, column) + 1]; }
    uint8_t text_character(int row, int column) const { return text_screen[cell(row, column)]; }
    uint8_t text_attribute(int row, int column) const { return text_screen[cell(row, column) + 1]; }

    static std::array<uint8_t, text_screen_bytes> blank_text_screen();

  private:
    static std::size_t cell(int row, int column) {
        return static_cast<std::size_t>(2 * (text_columns * row + column));
    }

    uint8_t dac_index_ = 0;
    int dac_component_ = 0;
    std::array<uint8_t, 3> dac_latch_{};
};

// The routine both programs carry: one palette entry through the DAC ports.
void set_palette_entry(Machine& machine, uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

} // namespace vga
