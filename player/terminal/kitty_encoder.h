#pragma once

#include "player/picture/picture.h"
#include "player/terminal/picture_encoder.h"

#include <optional>
#include <string_view>

namespace player {

// Where kitty's image goes: a box of cells the terminal scales the image into, and the image
// sent, the picture at its shown shape centred on black in it.
struct KittyPlacement {
    int column = 0; // the box's top-left cell
    int row = 0;
    int columns = 0; // the box, in cells
    int rows = 0;
    Size image;   // the image sent, in pixels
    Rect picture; // the picture in it
};

// The box is chosen so that the image covers it at a whole multiple of its size (the largest
// that fits the terminal, as with sixel), so that the terminal's scaling, by nearest neighbour
// in kitty, keeps every pixel whole; where even one does not fit, the picture alone, shrunk by
// the terminal into the largest box of its shape.
std::optional<KittyPlacement> place_for_kitty(bool aspect, const TerminalGeometry& geometry);

// kitty's graphics protocol: the picture with its exact colours, as a palette PNG, as one image
// the terminal scales, replaced in place at each boundary that changed it.
class KittyEncoder final : public PictureEncoder {
  public:
    explicit KittyEncoder(bool aspect) : aspect_(aspect) {}

    std::string encode(const IndexedPicture& picture, const TerminalGeometry& geometry) override;
    void forget() override { shown_geometry_.reset(); }
    // Deletes the image and frees its data in the terminal; also ends a transfer cut short.
    std::string leave() const override;

  private:
    bool aspect_;
    std::optional<TerminalGeometry> shown_geometry_; // none: the terminal's content is unknown
    IndexedImage shown_;                             // the picture on screen
};

} // namespace player
