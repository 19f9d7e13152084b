#include "player/export/gif_writer.h"
#include "player/export/sinks.h"
#include "player/export/timing.h"
#include "player/os/output_file.h"
#include "player/text/text_picture.h"

#include <cmath>

namespace player {

namespace {

// The text screen held for `hold_centiseconds`, its cursor blinking as on the monitor;
// the writer merges the refreshes that look alike.
void add_text_screen(GifWriter& gif, const ExportJob& job, const FrameLayout& layout,
                     const vga::Machine& machine, int64_t hold_centiseconds) {
    const RgbImage lit = text_frame(job, layout, machine, true);
    const RgbImage dark = text_frame(job, layout, machine, false);
    int64_t shown_until = 0;
    for (int64_t refresh = 0; shown_until < hold_centiseconds; ++refresh) {
        const int64_t end =
            std::min(hold_centiseconds, centiseconds_at_frame(refresh + 1, vga_refresh_hz));
        gif.add(cursor_lit(refresh) ? lit : dark, static_cast<int>(end - shown_until));
        shown_until = end;
    }
}

} // namespace

void export_gif(const ExportJob& job) {
    OutputFile output(job.target);
    GifWriter gif(output, job.size);
    const FrameLayout layout = frame_layout(job.size, job.options->aspect);
    Playback playback(*job.demo, chosen_code_path(*job.options));
    const vga::Machine& end =
        walk_boundaries(job, playback, [&](const vga::Machine& machine, int number) {
            const int64_t index = number - job.first;
            const int64_t start =
                centiseconds_at_frame(first_frame_showing(index, job.fps), job.fps);
            const int64_t stop =
                centiseconds_at_frame(first_frame_showing(index + 1, job.fps), job.fps);
            // A boundary that falls between two frames at this rate is not shown.
            if (stop > start)
                gif.add(framed(graphics_picture(machine), layout.graphics, job.size),
                        static_cast<int>(stop - start));
        });
    if (job.text_screen) {
        const auto hold = static_cast<int64_t>(std::llround(job.options->hold_seconds * 100));
        add_text_screen(gif, job, layout, end, hold);
    }
    gif.finish();
    output.commit();
}

} // namespace player
