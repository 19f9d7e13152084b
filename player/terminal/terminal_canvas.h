#pragma once

#include "display/machine.h"
#include "player/picture/picture.h"
#include "player/terminal/terminal_encoder.h"

#include <string>

namespace player {

// Where the picture goes in a terminal of columns x rows text cells, in half-cell pixels (two
// per text row, taken as square): 4:3 as on a VGA monitor, or square pixels, centred.
Rect terminal_picture_area(int columns, int rows, bool aspect);

// The whole terminal as half-cell pixels: the picture scaled into its area, black around it.
RgbImage terminal_canvas(const IndexedPicture& picture, int columns, int rows, bool aspect);
RgbImage terminal_canvas(const vga::Machine& machine, int columns, int rows, bool aspect);

// What DOS leaves on the screen at the end: the screen cleared, the text screen's characters (cut
// to the terminal's size; in ASCII, those beyond it as '?') and the cursor at its place.
std::string text_screen_escapes(const vga::Machine& machine, int columns, int rows,
                                Charset charset);

} // namespace player
