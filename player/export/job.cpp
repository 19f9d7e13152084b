#include "player/export/job.h"

#include "player/os/output_file.h"
#include "player/session/progress.h"
#include "player/text/text_picture.h"

#include <algorithm>

namespace player {

namespace {

constexpr int monitor_width = 4;
constexpr int monitor_height = 3;

Rect fit(bool aspect, int width, int height, Size size) {
    return aspect ? fit_centred(monitor_width, monitor_height, size.width, size.height)
                  : fit_centred(width, height, size.width, size.height);
}

} // namespace

FrameLayout frame_layout(Size size, bool aspect) {
    return {size, fit(aspect, vga::screen_width, vga::screen_height, size),
            fit(aspect, text_picture_width, text_picture_height, size)};
}

RgbImage framed(const RgbImage& picture, const Rect& where, Size size) {
    RgbImage scaled = scale_nearest(picture, where.width, where.height);
    if (where.width == size.width && where.height == size.height) return scaled;
    RgbImage frame{size.width, size.height,
                   std::vector<uint8_t>(3 * static_cast<std::size_t>(size.width) *
                                        static_cast<std::size_t>(size.height))};
    const auto row_bytes = 3 * static_cast<std::size_t>(where.width);
    for (int y = 0; y < where.height; ++y) {
        std::copy_n(scaled.pixels.data() + static_cast<std::size_t>(y) * row_bytes, row_bytes,
                    frame.pixels.data() + 3 * (static_cast<std::size_t>(where.y + y) *
                                                   static_cast<std::size_t>(size.width) +
                                               static_cast<std::size_t>(where.x)));
    }
    return frame;
}

RgbImage text_frame(const ExportJob& job, const FrameLayout& layout, const vga::Machine& machine,
                    bool cursor_visible) {
    return framed(text_picture(machine, *job.font, cursor_visible), layout.text, layout.size);
}

const vga::Machine& walk_boundaries(const ExportJob& job, Playback& playback,
                                    const std::function<void(const vga::Machine&, int)>& show) {
    ExportProgress progress(job.boundaries());
    for (int number = job.first; number <= job.last; ++number) {
        check_interrupted();
        playback.seek(number);
        show(playback.machine(), number);
        progress.update(number - job.first + 1);
    }
    progress.finish();
    check_interrupted();
    if (job.text_screen) playback.run_to_end();
    return playback.machine();
}

} // namespace player
