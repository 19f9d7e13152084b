#include "intro/sort_wipe.h"

#include <utility>

namespace intro {

void SortWipe::set_up(vga::Machine& machine) {
    vga::set_palette_entry(machine, 255, 0, 0, 0);
}

bool SortWipe::draw_pass(vga::Machine& machine) {
    if (passes == pass_count) return false;
    ++passes;
    // With odd parity the last pair reaches offset 64,000, the first hidden byte.
    for (int k = 0; k < vga::visible_bytes / 2; ++k) {
        const auto i = static_cast<uint16_t>(sort_parity + 2 * k);
        uint8_t& left = machine.vram(i);
        uint8_t& right = machine.vram(static_cast<uint16_t>(i + 1));
        if (left >= right) std::swap(left, right);
    }
    sort_parity ^= 1;
    for (int y = 0; y < vga::screen_height; ++y) {
        // For row 0 the offset wraps to 65,535, the last hidden byte.
        machine.vram(static_cast<uint16_t>(320 * y - 1)) = 0;
        machine.vram(static_cast<uint16_t>(320 * y)) = 255;
    }
    for (int j = 0; j < vga::screen_width / 2; ++j) {
        machine.vram(static_cast<uint16_t>(bottom_row + 2 * j)) = 255;
        machine.vram(static_cast<uint16_t>(bottom_row + 2 * j + 1)) = 0;
    }
    return true;
}

} // namespace intro
