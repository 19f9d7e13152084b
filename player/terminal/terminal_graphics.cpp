/*
 * Decides how to draw in a terminal: which questions to ask it, then which graphics, colour depth
 * and encoder suit the answers. first_questions comes first, and its replies decide what
 * further_questions adds. cell_pixels supplies the cell size that choose_graphics relies on, and
 * the chosen graphics go on to make_picture_encoder. The functions keep no state, so they can be
 * run again whenever more answers have arrived. A way asked for by name is either kept or refused
 * with a reason, while the automatic choice falls back to half blocks.
 */
#include "player/terminal/terminal_graphics.h"

#include "player/terminal/block_picture.h"
#include "player/terminal/kitty_encoder.h"
#include "player/terminal/sixel_encoder.h"

#include <array>
#include <cstdint>

namespace player {

namespace {

// One register per palette entry.
constexpr int registers_needed = 256;
// The most pixels a text area can have on a side: no screen has more (8K has 7680 x 4320).
constexpr int64_t largest_screen_side = 16384;
// The class of a VT220, the first to read back settings (DECRQSS).
constexpr int reads_back_settings_from_class = 62;

// Inside a multiplexer only sixel asked for by name counts: the automatic choice draws half blocks
// there and kitty is refused, so answers about pixels would change nothing.
bool pixels_wanted(const TerminalSetting& setting) {
    if (setting.multiplexer != Multiplexer::none)
        return setting.requested == TerminalGraphics::sixel;
    return setting.requested != TerminalGraphics::blocks;
}

// tmux takes 24-bit colours itself and converts them for the terminal outside, so it needs no
// question.
bool true_colour_known(const TerminalSetting& setting) {
    return setting.true_colour_announced || setting.multiplexer == Multiplexer::tmux;
}

std::string multiplexer_name(Multiplexer multiplexer) {
    switch (multiplexer) {
    case Multiplexer::tmux:
        return "tmux";
    case Multiplexer::screen:
        return "screen";
    case Multiplexer::none:
    case Multiplexer::unnamed:
        break;
    }
    return "tmux or screen";
}

std::string size_text(Size size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

} // namespace

// An empty list means that nothing is left to learn, and TerminalDrawing then neither asks nor
// waits.
std::vector<Question> first_questions(const TerminalSetting& setting) {
    const bool pixels = pixels_wanted(setting);
    if (!pixels && true_colour_known(setting)) return {};
    // The name can still reveal tmux where the environment did not, which choose_colour_depth
    // uses; the device attributes tell whether sixel images are taken.
    if (setting.multiplexer != Multiplexer::none)
        return {Question::name, Question::device_attributes};
    std::vector<Question> questions;
    if (setting.requested == TerminalGraphics::automatic ||
        setting.requested == TerminalGraphics::kitty)
        questions.push_back(Question::kitty_graphics);
    // The name tells which terminals keep sixel images; half blocks need only the class.
    if (pixels) questions.push_back(Question::name);
    // Goes last in every list that is not empty, because its reply marks the end of a round.
    questions.push_back(Question::device_attributes);
    return questions;
}

// Each question depends on the first replies: the sixel limits are asked only if sixel graphics
// were listed, and the cell size only if pixels may be drawn and the terminal's size did not give
// it.
std::vector<Question> further_questions(const TerminalSetting& setting,
                                        const TerminalAbilities& first) {
    const bool multiplexer = setting.multiplexer != Multiplexer::none;
    std::vector<Question> questions;
    const bool sixel =
        pixels_wanted(setting) && first.sixel && setting.requested != TerminalGraphics::kitty;
    if (sixel) {
        questions.push_back(Question::sixel_registers);
        questions.push_back(Question::sixel_limit);
    }
    // Kitty asked for by name needs the cell size even if the graphics query got no OK; the
    // automatic choice needs that OK first.
    const bool kitty = !multiplexer &&
                       (setting.requested == TerminalGraphics::kitty ||
                        (setting.requested == TerminalGraphics::automatic && first.kitty_graphics));
    if ((sixel || kitty) && !setting.cell_from_size) questions.push_back(Question::cell_size);
    // A terminal of class 1 is not asked, since it could not read the colour back; it gets 256
    // colours unless its environment announces more.
    if (!multiplexer && !true_colour_known(setting) &&
        first.terminal_class >= reads_back_settings_from_class)
        questions.push_back(Question::true_colour);
    // Ends a second round only if there is something to ask. TerminalDrawing compares the number
    // of these replies with the rounds it has asked.
    if (!questions.empty()) questions.push_back(Question::device_attributes);
    return questions;
}

// Falls back to the 256 colours unless something speaks for 24 bits: the environment, a name
// starting with "tmux ", or a colour read back unchanged.
ColourDepth choose_colour_depth(const TerminalSetting& setting,
                                const TerminalAbilities& abilities) {
    const bool tmux_answered = abilities.name.starts_with("tmux ");
    return true_colour_known(setting) || tmux_answered || abilities.true_colour
               ? ColourDepth::true_colour
               : ColourDepth::xterm_256;
}

// Prefers the size of the text area over the terminal's own answer: 800 x 480 pixels for 80 x 24
// cells give 10 x 20, and a remainder is dropped. A result of 0 x 0 means unknown.
Size cell_pixels(int columns, int rows, Size text_pixels, const TerminalAbilities& abilities) {
    // Checks the whole text area, not just the cell: at 80 columns a width of 204 passes with
    // 16320 pixels and 205 fails with 16400. The products are 64-bit so that a huge answer cannot
    // overflow.
    const auto drawable = [&](Size cell) {
        return cell.width > 0 && cell.height > 0 &&
               int64_t{columns} * cell.width <= largest_screen_side &&
               int64_t{rows} * cell.height <= largest_screen_side;
    };
    // Rules out division by zero, and text areas too small to give each cell at least one pixel.
    if (columns > 0 && rows > 0 && text_pixels.width >= columns && text_pixels.height >= rows) {
        const Size cell{text_pixels.width / columns, text_pixels.height / rows};
        if (drawable(cell)) return cell;
    }
    const Size answered = abilities.cell_pixels.value_or(Size{});
    return drawable(answered) ? answered : Size{};
}

GraphicsChoice choose_graphics(const TerminalSetting& setting, const TerminalAbilities& abilities,
                               const TerminalGeometry& geometry) {
    const TerminalGraphics requested = setting.requested;
    const bool cell_known = geometry.cell.width > 0 && geometry.cell.height > 0;
    // Registers or a limit the terminal did not tell count as enough here, so missing replies do
    // not refuse sixel asked for by name.
    const bool registers_enough =
        abilities.colour_registers.value_or(registers_needed) >= registers_needed;
    const Size picture = shown_size(vga::screen_width, setting.aspect);
    const bool limit_enough =
        !abilities.sixel_limit || (abilities.sixel_limit->width >= picture.width &&
                                   abilities.sixel_limit->height >= picture.height);
    const bool multiplexer = setting.multiplexer != Multiplexer::none;
    const std::string inside = multiplexer_name(setting.multiplexer);
    switch (requested) {
    case TerminalGraphics::blocks:
        return {TerminalGraphics::blocks, {}};
    case TerminalGraphics::sixel:
    // The first obstacle found gives the message, so the multiplexer comes before the cell size,
    // which comes before the sixel limits. The requested way is returned in each case; an empty
    // refusal means that it can draw.
    case TerminalGraphics::kitty: {
        const std::string name = requested == TerminalGraphics::sixel ? "sixel" : "kitty";
        if (multiplexer && requested == TerminalGraphics::kitty) {
            return {requested, "kitty's images do not pass through " + inside +
                                   " to the terminal; play outside it, or without --graphics "
                                   "kitty"};
        }
        if (multiplexer && !abilities.sixel) {
            return {requested, inside + " does not take sixel images here (its device attributes "
                                        "list no sixel graphics); play outside it, or without "
                                        "--graphics sixel"};
        }
        if (!cell_known && abilities.cell_pixels) {
            return {requested, "this terminal reports character cells of " +
                                   size_text(*abilities.cell_pixels) +
                                   " pixels, more than a screen holds; --graphics " + name +
                                   " cannot draw in them"};
        }
        if (!cell_known) {
            return {requested, "this terminal does not tell the size of its character cells in "
                               "pixels, which --graphics " +
                                   name + " needs"};
        }
        // registers_enough is false only when a count was reported, so the optional has a value to
        // print; the same holds for the limit below.
        if (requested == TerminalGraphics::sixel && !registers_enough) {
            return {requested, "this terminal has " + std::to_string(*abilities.colour_registers) +
                                   " sixel colour registers; the picture needs 256"};
        }
        if (requested == TerminalGraphics::sixel && !limit_enough) {
            return {requested, "this terminal takes sixel images of at most " +
                                   size_text(*abilities.sixel_limit) +
                                   " pixels; the picture needs " + size_text(picture)};
        }
        return {requested, {}};
    }
    case TerminalGraphics::automatic:
        break;
    }
    // From here on nothing is refused. Kitty's graphics win over sixel where both are offered.
    if (multiplexer || !cell_known) return {TerminalGraphics::blocks, {}};
    if (abilities.kitty_graphics) return {TerminalGraphics::kitty, {}};
    // Stricter than sixel by name: the register count must really have been reported, though a
    // missing size limit still passes.
    if (abilities.sixel && abilities.colour_registers && registers_enough && limit_enough)
        return {TerminalGraphics::sixel, {}};
    return {TerminalGraphics::blocks, {}};
}

// The bracket or space after each name keeps longer names with the same beginning from matching. A
// terminal that gave no name matches neither and counts as not keeping its images.
bool keeps_sixel_images(std::string_view terminal_name) {
    constexpr std::array<std::string_view, 2> keepers{"foot(", "WezTerm "};
    for (const std::string_view keeper : keepers) {
        if (terminal_name.starts_with(keeper)) return true;
    }
    return false;
}

// Always returns an encoder: automatic, which choose_graphics never returns, would get half blocks
// too. Depth and charset matter only to half blocks, the limit and the name only to sixel.
std::unique_ptr<PictureEncoder> make_picture_encoder(TerminalGraphics graphics,
                                                     const TerminalAbilities& abilities,
                                                     bool aspect, ColourDepth depth,
                                                     Charset charset) {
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
    return std::make_unique<BlockPicture>(aspect, depth, charset);
}

} // namespace player
