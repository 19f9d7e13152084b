#pragma once

#include "player/picture/scale.h"
#include "player/text/text_picture.h"

#include <string>
#include <vector>

namespace player {

// Lines of text drawn over the picture in the console font, light on a darkened box at the
// top left, each dot `zoom` screen pixels; what does not fit is cut off.
void draw_overlay(PixelArea<uint32_t> target, const std::vector<std::string>& lines,
                  const TextPainter& font, int zoom);

} // namespace player
