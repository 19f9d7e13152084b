#pragma once

#include "player/terminal/picture_encoder.h"
#include "player/terminal/terminal_encoder.h"

namespace player {

// Half blocks: two picture rows per text row, in 24-bit or 256 colours, on every terminal; where
// the locale is not UTF-8, spaces on their background colour.
class BlockPicture final : public PictureEncoder {
  public:
    BlockPicture(bool aspect, ColourDepth depth, Charset charset)
        : aspect_(aspect), encoder_(depth, charset) {}

    std::string encode(const IndexedPicture& picture, const TerminalGeometry& geometry) override;
    void forget() override { encoder_.forget(); }

  private:
    bool aspect_;
    TerminalEncoder encoder_;
};

} // namespace player
