#pragma once

#include "player/picture/layout.h"
#include "player/picture/picture.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Enough of a terminal that shows pixels to read back what the sixel and kitty encoders send,
// decoded from the escapes alone: cursor positioning, erasing to a background colour, sixel
// images painted over what is there (as terminals that keep images do), and kitty's
// transmit-and-show, with its placements scaled into their cells and deleted again.
namespace pixel_terminal {

// Where nothing was ever drawn: a colour none of the pictures has, to catch a gap.
constexpr player::Rgb unpainted{0x12, 0x34, 0x56};

// What a terminal shows for a sixel colour given in percent, one channel at a time.
using SixelLevel = std::function<uint8_t(int percent)>;

// xterm's rule, read back from xterm 379 drawing every percentage: p * 65535 / 100, top 8 bits.
uint8_t xterm_sixel_level(int percent);

class PixelScreen {
  public:
    PixelScreen(int columns, int rows, player::Size cell,
                SixelLevel sixel_level = xterm_sixel_level);

    // Escapes it does not know make the test that feeds them fail.
    void feed(std::string_view bytes);

    // What the screen shows: the cells' background and the sixel pixels, kitty's images above.
    player::RgbImage pixels() const;
    int sixel_images() const { return sixel_images_; }
    player::Size last_sixel_size() const { return last_sixel_size_; } // as it declared itself
    int kitty_transmissions() const { return kitty_transmissions_; }
    int kitty_pngs() const { return kitty_pngs_; } // of the transmissions, those as PNG
    std::size_t kitty_placements() const { return placements_.size(); }

  private:
    struct Placement {
        int column = 0;
        int row = 0;
        int columns = 0;
        int rows = 0;
        player::RgbImage image;
    };

    void control_sequence(char marker, std::string_view parameters, char final_byte);
    void sixel(std::string_view parameters, std::string_view data);
    void kitty(std::string_view command);

    int columns_;
    int rows_;
    player::Size cell_;
    SixelLevel sixel_level_;
    player::RgbImage layer_; // backgrounds and sixel pixels
    int cursor_column_ = 0;
    int cursor_row_ = 0;
    bool black_background_ = false;
    int sixel_images_ = 0;
    player::Size last_sixel_size_;
    int kitty_transmissions_ = 0;
    int kitty_pngs_ = 0;
    std::map<std::pair<int, int>, Placement> placements_; // by image and placement id
    std::string kitty_keys_;                              // of a chunked transmission still coming
    std::string kitty_data_;
};

} // namespace pixel_terminal
