/*
 * Runs the burn as a small state machine: a call to advance draws one frame into video memory,
 * until the effect's time runs out and the machine goes back to text mode. The plain path works
 * out a height for each 2 x 2 block and turns it into a palette index. Heights grow with time and,
 * on the whole, towards the bottom right, so blocks go from untouched through the fire colours to
 * black.
 */
#include "burn/burn.h"

#include "burn/burn_fast.h"
#include "burn/tables.h"

#include <cstdlib>

namespace burn {

FoldTables::FoldTables() {
    for (std::size_t i = 0; i < 320; ++i) {
        fold_sine[i] = burn_sine[static_cast<std::size_t>(burn_sine[i])];
        fold_cosine[i] = burn_sine[static_cast<std::size_t>(burn_cosine[i])]; // through burn_sine
    }
}

int16_t block_v(const FoldTables& tables, int16_t t, int j, int k) {
    // The mods take the low bits, also of a negative operand.
    const auto h1 =
        static_cast<int16_t>(burn_sine[static_cast<std::size_t>(2 * j)] +
                             tables.fold_cosine[static_cast<uint16_t>(2 * k + t) & 255]);
    const auto h2 = static_cast<int16_t>(tables.fold_sine[(3 * k) & 255] +
                                         burn_cosine[static_cast<uint16_t>(3 * j + 35 - t) & 127]);
    // 2k + 2j lays the front along a diagonal and t moves it on by one a frame; the gap between
    // the two waves makes its edge ragged.
    return static_cast<int16_t>(2 * k + 2 * j + t + std::abs(h1 - h2) + 5);
}

// Halving maps v = 2 to colour 1 and v = 511 to 255, so colour 0 comes only from 512 up. Below 2
// the block keeps its old pixels.
std::optional<uint8_t> block_value(int16_t v) {
    if (v >= 512) return 0;
    if (v >= 2) return static_cast<uint8_t>(v >> 1);
    return std::nullopt;
}

void load_fire_palette(vga::Machine& machine) {
    for (int i = 1; i <= 63; ++i) { // white fading to yellow
        vga::set_palette_entry(machine, static_cast<uint8_t>(i), 63, 63,
                               static_cast<uint8_t>(64 - i));
    }
    for (int i = 64; i <= 127; ++i) { // yellow fading to red
        vga::set_palette_entry(machine, static_cast<uint8_t>(i), 63, static_cast<uint8_t>(127 - i),
                               0);
    }
    for (int i = 128; i <= 255; ++i) { // red fading to black
        // 2 for entries 128 to 191 and 3 from 192 on, so entry 255 ends at (0, 3, 3).
        const auto dim = static_cast<uint8_t>(i >> 6);
        vga::set_palette_entry(machine, static_cast<uint8_t>(i),
                               static_cast<uint8_t>((255 - i) >> 1), dim, dim);
    }
    for (int i = 1; i <= 9; ++i) { // browns for the front edge, over the first whites
        vga::set_palette_entry(machine, static_cast<uint8_t>(i), static_cast<uint8_t>(i + 20),
                               static_cast<uint8_t>((i >> 1) + 10), 0);
    }
}

bool BurnEffect::draw_frame(vga::Machine& machine, const FoldTables& tables) {
    if (t >= last_t) return false;
    // Stepping before drawing makes the first frame t = -549 and the last t = 550.
    ++t;
    for (int j = 0; j < 100; ++j) {
        for (int k = 0; k < 160; ++k) {
            const std::optional<uint8_t> value = block_value(block_v(tables, t, j, k));
            if (!value) continue;
            const auto top_left = static_cast<uint16_t>(320 * 2 * j + 2 * k);
            machine.vram(top_left) = *value;
            machine.vram(static_cast<uint16_t>(top_left + 1)) = *value;
            machine.vram(static_cast<uint16_t>(top_left + 320)) = *value;
            machine.vram(static_cast<uint16_t>(top_left + 321)) = *value;
        }
    }
    return true;
}

bool Burn::draw_frame(vga::Machine& machine) {
    if (code_path_ == vga::CodePath::plain) return effect_.draw_frame(machine, *tables_);
    return draw_frame_fast(effect_, machine, *tables_, code_path_);
}

std::optional<vga::FrameInfo> Burn::advance(vga::Machine& machine) {
    for (;;) {
        switch (stage_) {
        case Stage::start:
            tables_.emplace();
            machine.enter_graphics_mode();
            // Has to follow the mode switch, which resets the whole palette.
            load_fire_palette(machine);
            stage_ = Stage::burning;
            break;
        case Stage::burning:
            // The start stage loops round to here, so the first call already returns boundary 1.
            if (draw_frame(machine)) return vga::FrameInfo{vga::Phase::burn, ++boundaries_};
            machine.enter_text_mode();
            machine.end_program(0); // the routine's result is left open; 0 is what we return
            stage_ = Stage::ended;
            break;
        case Stage::ended:
            return std::nullopt;
        }
    }
}

} // namespace burn
