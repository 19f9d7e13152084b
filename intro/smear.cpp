#include "intro/smear.h"

namespace intro {

void Smear::set_up(vga::Machine& machine) {
    // Entry 16 gets 64, which the DAC stores as 0: black.
    for (int i = 16; i >= 1; --i) {
        const auto grey = static_cast<uint8_t>(4 * i);
        vga::set_palette_entry(machine, static_cast<uint8_t>(i), grey, grey, grey);
    }
}

bool Smear::draw_pass(vga::Machine& machine) {
    if (passes == pass_count) return false;
    ++passes;
    // Every input lies at or after the pixel's own offset, so updating in place
    // reads only values of the previous pass.
    for (uint16_t o = 0; o < vga::visible_bytes; ++o) {
        const auto sum =
            static_cast<uint8_t>(machine.vram(o) + machine.vram(static_cast<uint16_t>(o + 319)) +
                                 machine.vram(static_cast<uint16_t>(o + 320)) +
                                 machine.vram(static_cast<uint16_t>(o + 321)));
        machine.vram(o) = static_cast<uint8_t>(sum >> 2);
    }
    return true;
}

} // namespace intro
