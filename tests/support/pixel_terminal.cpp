/*
 * Decodes a stream of terminal escapes into a pixel image. feed splits the stream and hands each
 * piece to control_sequence, sixel or kitty, which share the cursor: the cell last addressed is
 * where the next image goes. Erasing and sixel images change layer_ at once, while kitty images
 * are kept as placements and scaled only when pixels lays them over a copy of layer_. A kitty
 * transmission in chunks is gathered across commands and then run again as a single one.
 * Unexpected input is reported through GoogleTest assertions.
 */
#include "tests/support/pixel_terminal.h"

#include "tests/support/decoders.h"

#include <array>
#include <charconv>
#include <gtest/gtest.h>
#include <zlib.h>

namespace pixel_terminal {

namespace {

// The result is never empty, so callers may read the first value unchecked. A field without a
// number stays 0: "5;;7" gives 5, 0, 7.
std::vector<int> numbers_of(std::string_view text) {
    std::vector<int> values;
    std::size_t start = 0;
    // The comparison includes the end of the text so that an empty text, or one ending in ';',
    // still yields a last 0.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        int value = 0;
        std::from_chars(text.data() + start, text.data() + end, value);
        values.push_back(value);
        start = end + 1;
    }
    return values;
}

std::map<std::string, std::string> keys_of(std::string_view text) {
    std::map<std::string, std::string> keys;
    while (!text.empty()) {
        const std::size_t comma = std::min(text.find(','), text.size());
        const std::string_view pair = text.substr(0, comma);
        const std::size_t equals = pair.find('=');
        // An entry without '=' is dropped, and a repeated key keeps its last value.
        if (equals != std::string_view::npos)
            keys[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    return keys;
}

// An absent key gives the fallback, but a key whose value is not a number makes std::stoi throw.
int key_number(const std::map<std::string, std::string>& keys, const std::string& key,
               int missing = 0) {
    const auto found = keys.find(key);
    return found == keys.end() ? missing : std::stoi(found->second);
}

std::vector<uint8_t> from_base64(std::string_view text) {
    std::vector<uint8_t> bytes;
    uint32_t group = 0;
    int bits = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        if (c >= '0' && c <= '9') value = c - '0' + 52;
        if (c == '+') value = 62;
        if (c == '/') value = 63;
        if (value < 0) continue; // padding
        // Each character adds six bits, and a byte leaves as soon as eight are waiting. "TWE="
        // brings 18 bits: 0x4d leaves after the second character, 0x61 after the third, and the
        // last two bits are dropped. Bits already used stay in group, but the cast to a byte cuts
        // them off.
        group = group << 6 | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>(group >> bits));
        }
    }
    return bytes;
}

// Data that inflates to more than size fails with Z_BUF_ERROR, and less shows in length. The
// buffer returned has the expected size either way, so later pixel reads stay in bounds.
std::vector<uint8_t> inflated(const std::vector<uint8_t>& bytes, std::size_t size) {
    std::vector<uint8_t> out(size);
    uLongf length = static_cast<uLongf>(size);
    EXPECT_EQ(uncompress(out.data(), &length, bytes.data(), static_cast<uLong>(bytes.size())),
              Z_OK);
    EXPECT_EQ(length, size) << "kitty image data of the wrong size";
    return out;
}

uint8_t* pixel_at(player::RgbImage& image, int x, int y) {
    return image.pixels.data() + 3 * (static_cast<std::size_t>(y) * image.width + x);
}

const uint8_t* pixel_at(const player::RgbImage& image, int x, int y) {
    return image.pixels.data() + 3 * (static_cast<std::size_t>(y) * image.width + x);
}

} // namespace

uint8_t xterm_sixel_level(int percent) {
    // 50 percent gives 32767, whose top eight bits are 127; 100 percent gives 255.
    return static_cast<uint8_t>((percent * 65535 / 100) >> 8);
}

PixelScreen::PixelScreen(int columns, int rows, player::Size cell, SixelLevel sixel_level)
    : columns_(columns), rows_(rows), cell_(cell), sixel_level_(std::move(sixel_level)),
      layer_(player::RgbImage::black({columns * cell.width, rows * cell.height})) {
    for (std::size_t i = 0; i < layer_.pixels.size(); i += 3)
        std::copy(unpainted.begin(), unpainted.end(), layer_.pixels.data() + i);
}

// Each call must bring whole escape sequences, since the position in the stream is not kept
// between calls; the cursor, the background and an unfinished kitty transmission are. A failed
// assertion here drops the rest of the bytes, while one inside a handler ends only that handler.
void PixelScreen::feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] != '\x1b') {
            ++i; // text: not drawn here
            continue;
        }
        ASSERT_LT(i + 1, bytes.size()) << "escape cut short";
        const char introducer = bytes[i + 1];
        if (introducer == '[') {
            std::size_t end = i + 2;
            char marker = 0;
            if (end < bytes.size() && (bytes[end] == '?' || bytes[end] == '>'))
                marker = bytes[end++];
            // The marker has been stepped over, so the parameters hold only what numbers_of can
            // read. They run up to the first byte from 0x40 to 0x7e, which ends the sequence.
            const std::size_t parameters = end;
            while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
            ASSERT_LT(end, bytes.size()) << "control sequence cut short";
            control_sequence(marker, bytes.substr(parameters, end - parameters), bytes[end]);
            i = end + 1;
        } else if (introducer == 'P' || introducer == '_') {
            // The string runs to the next ESC \, and both bytes of that terminator are skipped
            // afterwards.
            const std::size_t end = bytes.find("\x1b\\", i + 2);
            ASSERT_NE(end, std::string_view::npos) << "string cut short";
            const std::string_view content = bytes.substr(i + 2, end - i - 2);
            if (introducer == 'P') {
                const std::size_t q = content.find('q');
                ASSERT_NE(q, std::string_view::npos) << "a device control string not sixel";
                sixel(content.substr(0, q), content.substr(q + 1));
            } else {
                ASSERT_TRUE(content.starts_with("G")) << "an APC string not kitty's";
                kitty(content.substr(1));
            }
            i = end + 2;
        } else if (introducer == '\\') {
            i += 2; // a string terminator outside a string
        } else {
            ADD_FAILURE() << "unexpected escape ESC " << introducer;
            return;
        }
    }
}

void PixelScreen::control_sequence(char marker, std::string_view parameters, char final_byte) {
    const std::vector<int> n = numbers_of(parameters);
    if (marker != 0) return; // modes, and questions the model does not answer
    switch (final_byte) {
    case 'H':
        // The wire counts from 1 and the model from 0, with a missing or zero number meaning 1:
        // "3;5" is row 2, column 4. The position is not held to the screen; drawing clips at the
        // right and bottom instead.
        cursor_row_ = std::max(n[0], 1) - 1;
        cursor_column_ = std::max(n.size() > 1 ? n[1] : 1, 1) - 1;
        break;
    case 'm':
        // Only the background matters here: 48;5;16 is black, 0 the default.
        for (std::size_t k = 0; k < n.size(); ++k) {
            if (n[k] == 0) black_background_ = false;
            // The two operands are skipped so that they are not read as renditions themselves. Any
            // indexed background other than 16 counts as not black.
            if (n[k] == 48 && k + 2 < n.size() && n[k + 1] == 5) {
                black_background_ = n[k + 2] == 16;
                k += 2;
            }
        }
        break;
    case 'J':
        ASSERT_EQ(n[0], 2) << "only erasing the whole screen is expected";
        // Only layer_ is wiped; kitty placements stay until a delete command names their image.
        for (std::size_t k = 0; k < layer_.pixels.size(); k += 3) {
            const player::Rgb colour = black_background_ ? player::Rgb{0, 0, 0} : unpainted;
            std::copy(colour.begin(), colour.end(), layer_.pixels.data() + k);
        }
        break;
    case 'c':
    case 't':
    case 'q':
        break; // questions
    default:
        ADD_FAILURE() << "unexpected control sequence final " << final_byte;
    }
}

// Draws one sixel image with its top left at the cursor's cell. Position, colour and registers are
// local, so an image must define every colour it paints with, and must declare its size before the
// first painted pixel. The cursor stays where it was.
void PixelScreen::sixel(std::string_view parameters, std::string_view data) {
    ++sixel_images_;
    EXPECT_EQ(parameters, "0;1;0") << "transparent background expected";
    std::array<std::optional<player::Rgb>, 256> registers{};
    const int left = cursor_column_ * cell_.width;
    const int top = cursor_row_ * cell_.height;
    int x = 0;
    int band = 0;
    int colour = -1;
    int declared_width = 0;
    int declared_height = 0;
    const auto paint = [&](char sixel, int count) {
        // A character stands for six pixels in a column, lowest bit on top: '?' is 0 and paints
        // none, '@' is 1 and paints the top one, '~' is 63 and paints all six.
        const int bits = sixel - '?';
        ASSERT_TRUE(bits >= 0 && bits < 64) << "not a sixel: " << sixel;
        // An empty sixel only moves x on, so it needs no colour.
        if (bits != 0) {
            ASSERT_TRUE(colour >= 0 && registers[static_cast<std::size_t>(colour)])
                << "register undefined";
        }
        for (int k = 0; k < count; ++k, ++x) {
            for (int bit = 0; bit < 6; ++bit) {
                // A clear bit leaves the pixel below as it was, which is how the background stays
                // transparent.
                if ((bits >> bit & 1) == 0) continue;
                const int px = left + x;
                const int py = top + 6 * band + bit;
                ASSERT_TRUE(x < declared_width && 6 * band + bit < declared_height)
                    << "sixel outside the declared size";
                // Pixels past the screen's edge are dropped, but only after passing the check
                // against the declared size.
                if (px >= layer_.width || py >= layer_.height) continue;
                std::copy(registers[colour]->begin(), registers[colour]->end(),
                          pixel_at(layer_, px, py));
            }
        }
    };
    std::size_t i = 0;
    // Reads numbers from i and leaves i on the first character after them, so the introducer must
    // already be consumed.
    const auto number_run = [&] {
        const std::size_t start = i;
        while (i < data.size() && ((data[i] >= '0' && data[i] <= '9') || data[i] == ';')) ++i;
        return numbers_of(data.substr(start, i - start));
    };
    while (i < data.size()) {
        const char c = data[i++];
        if (c == '"') {
            const auto raster = number_run();
            ASSERT_EQ(raster.size(), 4U);
            EXPECT_EQ(raster[0], 1);
            EXPECT_EQ(raster[1], 1) << "square pixels expected";
            declared_width = raster[2];
            declared_height = raster[3];
            last_sixel_size_ = {declared_width, declared_height};
        } else if (c == '#') {
            const auto colour_numbers = number_run();
            colour = colour_numbers[0];
            ASSERT_TRUE(colour >= 0 && colour < 256);
            // "#3" alone selects register 3; with four more numbers it also defines it, the
            // channels being percentages.
            if (colour_numbers.size() == 5) {
                ASSERT_EQ(colour_numbers[1], 2) << "RGB colours expected";
                registers[colour] =
                    player::Rgb{sixel_level_(colour_numbers[2]), sixel_level_(colour_numbers[3]),
                                sixel_level_(colour_numbers[4])};
            }
        } else if (c == '!') {
            // A repeat count applies to the one character after it: "!12~" paints twelve full
            // columns.
            const auto count = number_run();
            ASSERT_LT(i, data.size());
            paint(data[i++], count[0]);
        } else if (c == '$') {
            // Going back to the left edge within the same band lets another colour be laid over
            // it; '-' moves six pixel rows down instead.
            x = 0;
        } else if (c == '-') {
            x = 0;
            ++band;
        } else {
            paint(c, 1);
        }
    }
}

void PixelScreen::kitty(std::string_view command) {
    const std::size_t semicolon = command.find(';');
    const auto keys = keys_of(command.substr(0, semicolon));
    const std::string_view payload =
        semicolon == std::string_view::npos ? std::string_view() : command.substr(semicolon + 1);
    EXPECT_EQ(keys.count("q") ? keys.at("q") : "", "2") << "every command asks for no answer";
    // Non-empty kitty_keys_ is the sign that a transmission is open. Until it ends, any command
    // but a delete is taken as its next chunk.
    if (!kitty_keys_.empty()) { // a chunk of a transmission under way
        if (keys.count("a") && keys.at("a") == "d") {
            kitty_keys_.clear(); // a delete ends it unfinished
            kitty_data_.clear();
        } else {
            kitty_data_ += payload;
            if (key_number(keys, "m") == 1) return;
            const std::string started = kitty_keys_;
            // The keys must be cleared before the call below; otherwise that call would see an
            // open transmission, take itself for a chunk and recurse without end.
            kitty_keys_.clear();
            const std::string data = std::exchange(kitty_data_, {});
            kitty(started + ",m=0;" + data);
            return;
        }
    }
    const std::string action = keys.count("a") ? keys.at("a") : "t";
    if (action == "d") {
        EXPECT_EQ(keys.at("d"), "I");
        const int id = key_number(keys, "i");
        // Removes every placement of the image, whatever its placement id.
        std::erase_if(placements_, [&](const auto& entry) { return entry.first.first == id; });
        return;
    }
    if (action == "q") return;
    ASSERT_EQ(action, "T") << "transmit and show expected";
    if (key_number(keys, "m") == 1) {
        kitty_keys_ = std::string(command.substr(0, semicolon));
        // The first chunk's keys are kept without their m, as the last chunk appends m=0. The
        // search includes the comma, so m may not be the first key.
        kitty_keys_.erase(kitty_keys_.find(",m=1"), 4);
        kitty_data_ = payload;
        return;
    }
    ++kitty_transmissions_;
    EXPECT_EQ(keys.at("C"), "1") << "the cursor must not move";
    // The cursor is read once the transmission is complete, so in a chunked one its position at
    // the last chunk counts.
    Placement placement{
        cursor_column_, cursor_row_, key_number(keys, "c"), key_number(keys, "r"), {}};
    if (keys.at("f") == "100") {
        ++kitty_pngs_;
        const auto image = test_support::png_rgb(from_base64(payload));
        ASSERT_TRUE(image) << "not a PNG";
        placement.image = *image;
    } else {
        EXPECT_EQ(keys.at("f"), "24");
        EXPECT_EQ(keys.at("o"), "z");
        const int width = key_number(keys, "s");
        const int height = key_number(keys, "v");
        placement.image = {
            width, height,
            inflated(from_base64(payload), 3 * static_cast<std::size_t>(width) * height)};
    }
    ASSERT_GT(placement.columns, 0);
    ASSERT_GT(placement.rows, 0);
    // A placement with the same two ids replaces the earlier one; an id left out counts as 0.
    placements_[{key_number(keys, "i"), key_number(keys, "p")}] = std::move(placement);
}

player::RgbImage PixelScreen::pixels() const {
    player::RgbImage shown = layer_;
    // The map is ordered by image id, then placement id, so higher ids cover lower ones where they
    // overlap.
    for (const auto& [ids, placement] : placements_) {
        const int box_width = placement.columns * cell_.width;
        const int box_height = placement.rows * cell_.height;
        const int left = placement.column * cell_.width;
        const int top = placement.row * cell_.height;
        for (int y = 0; y < box_height && top + y < shown.height; ++y) {
            // Nearest neighbour as a GPU samples it: the texel under each pixel's centre.
            const int source_y = static_cast<int>((2 * int64_t{y} + 1) * placement.image.height /
                                                  (2 * int64_t{box_height}));
            // Sampling at centres differs from test_support::scaled when shrinking: from 4 texels
            // to 2 pixels, pixel 0 reads texel 1 * 4 / 4 = 1, not 0. As 2 * x + 1 stays below
            // twice the box width, the index stays inside the image.
            for (int x = 0; x < box_width && left + x < shown.width; ++x) {
                const int source_x = static_cast<int>((2 * int64_t{x} + 1) * placement.image.width /
                                                      (2 * int64_t{box_width}));
                const uint8_t* source = pixel_at(placement.image, source_x, source_y);
                std::copy(source, source + 3, pixel_at(shown, left + x, top + y));
            }
        }
    }
    return shown;
}

} // namespace pixel_terminal
