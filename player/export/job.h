#pragma once

#include "player/app/command_line.h"
#include "player/export/naming.h"
#include "player/session/pacing.h"
#include "player/session/picture.h"
#include "player/session/playback.h"
#include "player/text/psf_font.h"

#include <functional>
#include <optional>
#include <string>

namespace player {

// What one export writes: which boundaries, whether the text screen ends it, at what size.
struct ExportJob {
    const Demo* demo = nullptr;
    const Options* options = nullptr;
    ExportFormat format = ExportFormat::rgb;
    std::string target;
    int first = 1;
    int last = 0; // below first when only the text screen is selected
    bool text_screen = false;
    Size size;                // of every frame written
    std::optional<Font> font; // loaded when the text screen is drawn
    int fps = vga_refresh_hz; // GIF and video frames a second

    int boundaries() const { return last >= first ? last - first + 1 : 0; }
};

// Where the graphics and the text screen go in a frame of the job's size.
struct FrameLayout {
    Size size;
    Rect graphics;
    Rect text;
};

// The pictures fill the frame when it has their shape; otherwise they are centred in it,
// 4:3 (or, with square pixels, 320:200 and 720:400) with black borders.
FrameLayout frame_layout(Size size, bool aspect);

// `picture` scaled by nearest neighbour into `where` on a black frame of `size`.
RgbImage framed(const RgbImage& picture, const Rect& where, Size size);

// The program's text screen as the window shows it, cursor lit or not.
RgbImage text_frame(const ExportJob& job, const FrameLayout& layout, const vga::Machine& machine,
                    bool cursor_visible);

// Computes the job's boundaries in order and hands each to `show` with its number, checking for
// SIGINT/SIGTERM between them and drawing the progress bar. Returns the machine at the end of the
// program when the job ends with the text screen, else at the last boundary.
const vga::Machine& walk_boundaries(const ExportJob& job, Playback& playback,
                                    const std::function<void(const vga::Machine&, int)>& show);

} // namespace player
