#pragma once

#include "display/palette.h"
#include "player/terminal/picture_encoder.h"
#include "player/terminal/pixel_fit.h"

#include <array>
#include <bitset>
#include <optional>
#include <vector>

namespace player {

// The percentage a sixel colour register is given for a 6-bit DAC intensity: the one whose
// colour xterm shows nearest to the intensity's 8-bit value. Sixel colours are whole
// percentages, so 26 of the 64 intensities come out exact and the others one step of 255 off.
uint8_t sixel_percent(uint8_t intensity);

// Sixel graphics: the picture as palette indices in 256 colour registers, one per palette entry,
// so nothing is quantised. It is sent at a whole multiple of its shown shape, placed at the
// centred cell, above the last text row (a sixel image that reaches it scrolls the screen).
// Each image defines the registers it uses from the palette of its moment.
class SixelEncoder final : public PictureEncoder {
  public:
    // `limit`: the largest image the terminal takes. `keeps_images`: a later image covers only
    // its own rows of an earlier one and the earlier one stays, however many are sent, so only
    // the text rows that changed are sent again; elsewhere every change sends the whole image.
    SixelEncoder(bool aspect, std::optional<Size> limit, bool keeps_images)
        : aspect_(aspect), limit_(limit), keeps_images_(keeps_images) {}

    std::string encode(const IndexedPicture& picture, const TerminalGeometry& geometry) override;
    void forget() override { shown_geometry_.reset(); }

  private:
    struct ColourLine {
        std::string text;
        int next_column = 0; // the first column the line has not reached yet
        char pending = 0;    // a run not written yet
        int pending_count = 0;
    };

    // The picture as it is drawn: its indices at their multiple, black around them to the edge
    // of whole cells where an index can show black.
    struct Canvas {
        ShapedIndices shaped;
        Size picture; // on screen
        Size size;    // of the image
        uint8_t black = 0;
        vga::Palette palette{}; // the picture's, `black` made black
    };

    // Rows `top` to `bottom` of the canvas as one image, band by band, six rows at a time, with
    // a line per colour present in the band.
    void append_image(std::string& out, const Canvas& canvas, int top, int bottom);
    void append_band(std::string& out, const Canvas& canvas, int top, int rows);
    // The line of one colour reaches `column`, then `count` columns of `sixel`.
    static void extend(ColourLine& line, char sixel, int column, int count);

    bool aspect_;
    std::optional<Size> limit_;
    bool keeps_images_;
    std::optional<TerminalGeometry> shown_geometry_; // none: the terminal's content is unknown
    ShapedIndices shown_;                            // the indices on screen
    vga::Palette shown_palette_{};
    std::array<ColourLine, 256> lines_;
    std::bitset<256> in_band_;
    std::vector<uint8_t> black_row_;    // for rows below the picture
    std::vector<uint8_t> band_colours_; // in order of first appearance
};

} // namespace player
