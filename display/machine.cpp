/*
 * Carries out the machine's mode switches and its palette port. Both switches reset the palette,
 * so a program's own colours must be loaded after them; only the graphics switch clears video
 * memory, and only the text switch blanks the text screen and homes the cursor.
 */
#include "display/machine.h"

namespace vga {

std::array<uint8_t, text_screen_bytes> Machine::blank_text_screen() {
    std::array<uint8_t, text_screen_bytes> screen{};
    for (std::size_t i = 0; i < screen.size(); i += 2) {
        screen[i] = ' ';
        screen[i + 1] = 0x07;
    }
    return screen;
}

void Machine::enter_graphics_mode() {
    mode = VideoMode::graphics_13h;
    video_memory.fill(0);
    palette = default_palette();
}

void Machine::enter_text_mode() {
    mode = VideoMode::text_03h;
    text_screen = blank_text_screen();
    palette = default_palette(); // the BIOS reloads the text colours
    place_cursor(0, 0);
}

void Machine::place_cursor(int row, int column) {
    cursor_row = row;
    cursor_column = column;
}

void Machine::out(uint16_t port, uint8_t value) {
    if (port == dac_write_index_port) {
        dac_index_ = value;
        // Choosing an index drops any half-sent colour, so the next byte counts as red.
        dac_component_ = 0;
    } else if (port == dac_data_port) {
        dac_latch_[static_cast<std::size_t>(dac_component_)] = value & 63; // the DAC keeps six bits
        // The palette changes only on the third byte, so a partly sent colour never shows.
        if (++dac_component_ == 3) {
            palette[dac_index_] = {dac_latch_[0], dac_latch_[1], dac_latch_[2]};
            dac_component_ = 0;
            ++dac_index_; // the write index steps on by itself, wrapping at 256
        }
    }
}

void set_palette_entry(Machine& machine, uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    machine.out(dac_write_index_port, index);
    machine.out(dac_data_port, red);
    machine.out(dac_data_port, green);
    machine.out(dac_data_port, blue);
}

} // namespace vga
