#include "player/terminal/terminal_graphics.h"

#include "player/terminal/block_picture.h"
#include "player/terminal/kitty_encoder.h"
#include "player/terminal/sixel_encoder.h"

#include <array>

namespace player {

namespace {

// One register per palette entry.
constexpr int registers_needed = 256;

} // namespace

bool asks_terminal(TerminalGraphics requested, bool in_multiplexer) {
    return requested == TerminalGraphics::sixel || requested == TerminalGraphics::kitty ||
           (requested == TerminalGraphics::automatic && !in_multiplexer);
}

Size cell_pixels(int columns, int rows, Size text_pixels, const TerminalAbilities& abilities) {
    if (columns > 0 && rows > 0 && text_pixels.width >= columns && text_pixels.height >= rows)
        return {text_pixels.width / columns, text_pixels.height / rows};
    return abilities.cell_pixels.value_or(Size{});
}

GraphicsChoice choose_graphics(TerminalGraphics requested, const TerminalAbilities& abilities,
                               Size cell) {
    const bool cell_known = cell.width > 0 && cell.height > 0;
    const bool registers_enough =
        abilities.colour_registers.value_or(registers_needed) >= registers_needed;
    switch (requested) {
    case TerminalGraphics::blocks:
        return {TerminalGraphics::blocks, {}};
    case TerminalGraphics::sixel:
    case TerminalGraphics::kitty: {
        const std::string name = requested == TerminalGraphics::sixel ? "sixel" : "kitty";
        if (!cell_known) {
            return {requested, "this terminal does not tell the size of its character cells in "
                               "pixels, which --graphics " +
                                   name + " needs"};
        }
        if (requested == TerminalGraphics::sixel && !registers_enough) {
            return {requested, "this terminal has " + std::to_string(*abilities.colour_registers) +
                                   " sixel colour registers; the picture needs 256"};
        }
        return {requested, {}};
    }
    case TerminalGraphics::automatic:
        break;
    }
    if (cell_known && abilities.kitty_graphics) return {TerminalGraphics::kitty, {}};
    if (cell_known && abilities.sixel && abilities.colour_registers &&
        *abilities.colour_registers >= registers_needed) {
        return {TerminalGraphics::sixel, {}};
    }
    return {TerminalGraphics::blocks, {}};
}

bool keeps_sixel_images(std::string_view terminal_name) {
    constexpr std::array<std::string_view, 2> keepers{"foot(", "WezTerm "};
    for (const std::string_view keeper : keepers) {
        if (terminal_name.starts_with(keeper)) return true;
    }
    return false;
}

std::unique_ptr<PictureEncoder> make_picture_encoder(TerminalGraphics graphics,
                                                     const TerminalAbilities& abilities,
                                                     bool aspect, ColourDepth depth) {
    switch (graphics) {
    case TerminalGraphics::sixel:
        return std::make_unique<SixelEncoder>(aspect, abilities.sixel_limit,
                                              keeps_sixel_images(abilities.name));
    case TerminalGraphics::kitty:
        return std::make_unique<KittyEncoder>(aspect);
    case TerminalGraphics::automatic:
    case TerminalGraphics::blocks:
        break;
    }
    return std::make_unique<BlockPicture>(aspect, depth);
}

} // namespace player
