#pragma once

#include "player/picture/layout.h"
#include "player/picture/picture.h"
#include "player/picture/scale.h"

#include <array>
#include <cstdint>

namespace player {

// The picture that pixels held elsewhere (a window's framebuffer, an X image) show, so that the
// next one need write only what changed.
class DrawnPicture {
  public:
    // The picture through its palette as 32-bit 0x00RRGGBB pixels in `target`, which holds
    // this one's last picture where `kept`; returns the part of `target` written.
    Rect draw(const IndexedPicture& picture, PixelArea<uint32_t> target, bool kept);
    // Something else was drawn over it.
    void forget() { held_ = false; }

  private:
    IndexedImage image_;
    std::array<uint32_t, 256> colours_{};
    bool held_ = false;
};

} // namespace player
