#pragma once

#include "display/code_path.h"
#include "player/export/naming.h"
#include "player/export/timing.h"
#include "player/os/output_file.h"
#include "player/picture/layout.h"
#include "player/session/demo.h"
#include "player/session/selection.h"
#include "player/text/text_picture.h"

#include <optional>
#include <string>

namespace player {

// Where the graphics and the text screen go in a frame of the export's size: filling it when
// it has their shape, otherwise centred in it with black borders.
struct FrameLayout {
    Rect graphics;
    Rect text;
};

// Everything one export writes, worked out from the command line once.
struct ExportJob {
    ExportFormat format = ExportFormat::rgb;
    std::string target;
    Existing existing = Existing::replace; // what becomes of a target that exists
    NumberPattern pattern;                 // the names of PNG frames
    bool one_picture = false; // one PNG file: the one boundary selected, or the text screen
    FrameSelection frames;
    vga::CodePath code_path = vga::CodePath::plain;
    // Whether the program's text screen ends the export; then `text` draws it.
    bool text_screen = false;
    std::optional<TextPainter> text;
    Size size;          // of every frame written
    bool aspect = true; // the pictures shown at 4:3, as a VGA monitor shows them
    FrameLayout layout;
    FrameTiming timing; // of GIF, WebP and video frames
    bool lossless = false;
    std::optional<int> crf;  // lossy video's rate factor where given, else the format's own
    std::string preset;      // x264's preset where given, else the default
    bool crt = false;        // every frame drawn as a VGA monitor showed it (picture/crt.h)
    double hold_seconds = 0; // how long the text screen ends a GIF, a WebP or a video
    bool loop = false;       // a GIF or WebP that plays for ever
    bool upload = false;     // --size 1080p, 1440p or 4k: for a video site, as the sites ask
};

} // namespace player
