/*
 * Checks the emulated VGA machine through its public state: the palette, the video memory, the
 * text screen and the cursor. Tests first put a value there that the operation under test must
 * change, so a step that does nothing cannot pass. The DAC and vram cases also pin down the
 * wrapping: colour values to six bits and offsets to sixteen.
 */
#include "display/machine.h"

#include <gtest/gtest.h>

namespace {

using vga::Machine;
using vga::PaletteEntry;

TEST(DefaultPalette, StandardEntriesFromTheBiosTable) {
    const vga::Palette palette = vga::default_palette();
    const struct {
        int index = 0;
        PaletteEntry colour;
    } cases[] = {
        {0, {0, 0, 0}},      {1, {0, 0, 42}},     {4, {42, 0, 0}},    {6, {42, 21, 0}},
        {7, {42, 42, 42}},   {8, {21, 21, 21}},   {9, {21, 21, 63}},  {14, {63, 63, 21}},
        {15, {63, 63, 63}},  {16, {0, 0, 0}},     {17, {5, 5, 5}},    {23, {24, 24, 24}},
        {31, {63, 63, 63}},  {32, {0, 0, 63}},    {33, {16, 0, 63}},  {36, {63, 0, 63}},
        {40, {63, 0, 0}},    {44, {63, 63, 0}},   {48, {0, 63, 0}},   {52, {0, 63, 63}},
        {55, {0, 16, 63}},   {56, {31, 31, 63}},  {80, {45, 45, 63}}, {104, {0, 0, 28}},
        {128, {14, 14, 28}}, {152, {20, 20, 28}}, {176, {0, 0, 16}},  {200, {8, 8, 16}},
        {224, {11, 11, 16}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},   {255, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Names the failing palette index, which the colour comparison alone would not show.
        SCOPED_TRACE(c.index);
        EXPECT_EQ(palette[static_cast<std::size_t>(c.index)], c.colour);
    }
}

TEST(Dac, KeepsSixBitsAndStepsTheIndex) {
    Machine machine;
    machine.out(vga::dac_write_index_port, 254);
    // Three writes fill one entry, then the index steps to 255 for the next three. The values keep
    // their low six bits: 64 gives 0, 65 gives 1, 127 and 255 give 63.
    for (uint8_t value : {64, 65, 127, 255, 1, 2}) machine.out(vga::dac_data_port, value);
    EXPECT_EQ(machine.palette[254], (PaletteEntry{0, 1, 63}));
    EXPECT_EQ(machine.palette[255], (PaletteEntry{63, 1, 2}));

    vga::set_palette_entry(machine, 16, 64, 64, 64);
    EXPECT_EQ(machine.palette[16], (PaletteEntry{0, 0, 0}));
    vga::set_palette_entry(machine, 3, 15, 15, 63);
    EXPECT_EQ(machine.palette[3], (PaletteEntry{15, 15, 63}));
}

TEST(Modes, GraphicsModeClearsAllVideoMemoryAndResetsThePalette) {
    Machine machine;
    machine.video_memory.fill(7);
    vga::set_palette_entry(machine, 0, 1, 2, 3);
    machine.enter_graphics_mode();
    EXPECT_EQ(machine.mode, vga::VideoMode::graphics_13h);
    // ASSERT stops at the first wrong byte instead of reporting tens of thousands.
    for (uint8_t byte : machine.video_memory) ASSERT_EQ(byte, 0);
    EXPECT_EQ(machine.palette, vga::default_palette());
}

TEST(Modes, TextModeBlanksTheScreenWithAttribute07AndHomesTheCursor) {
    Machine machine;
    machine.enter_graphics_mode();
    vga::set_palette_entry(machine, 7, 0, 0, 0);
    machine.text_character(3, 4) = 'x';
    machine.place_cursor(12, 0);
    machine.enter_text_mode();
    EXPECT_EQ(machine.mode, vga::VideoMode::text_03h);
    EXPECT_EQ(machine.cursor_row, 0);
    EXPECT_EQ(machine.cursor_column, 0);
    EXPECT_EQ(machine.palette[7], (PaletteEntry{42, 42, 42}));
    for (int row = 0; row < vga::text_rows; ++row) {
        for (int column = 0; column < vga::text_columns; ++column) {
            ASSERT_EQ(machine.text_character(row, column), ' ');
            // Attribute 0x07 is colour 7 on colour 0, which is why entry 7 must be back at its
            // default grey.
            ASSERT_EQ(machine.text_attribute(row, column), 0x07);
        }
    }
}

TEST(VideoMemory, OffsetsWrapAt64KiB) {
    Machine machine;
    // The cast turns -1 into 65535, and below 65537 into 1.
    machine.vram(static_cast<uint16_t>(-1)) = 9;
    EXPECT_EQ(machine.video_memory[65535], 9);
    machine.vram(static_cast<uint16_t>(65535 + 2)) = 5;
    EXPECT_EQ(machine.video_memory[1], 5);
}

} // namespace
