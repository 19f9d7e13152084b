#include "player/terminal/block_picture.h"

#include "player/terminal/terminal_canvas.h"

namespace player {

std::string BlockPicture::encode(const IndexedPicture& picture, const TerminalGeometry& geometry) {
    // The canvas covers the whole terminal, so a refit leaves nothing of the old size.
    return encoder_.encode(terminal_canvas(picture, geometry.columns, geometry.rows, aspect_));
}

} // namespace player
