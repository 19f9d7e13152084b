/*
 * Plays a demo from boundary to boundary and hands the machine's state to a sink. The sink gets
 * the boundaries in rising order, then end if the selection reaches that far, then finish; an
 * exception on the way skips finish.
 */
#include "player/export/drive.h"

#include "player/export/progress.h"
#include "player/os/stop_signals.h"
#include "player/session/playback.h"

#include <optional>

namespace player {

void feed_sink(const Demo& demo, vga::CodePath code_path, const FrameSelection& selection,
               FrameSink& sink, bool show_progress) {
    Playback playback(demo, code_path);
    {
        std::optional<ExportProgress> progress;
        if (show_progress) progress.emplace(selection.count());
        for (int number = selection.first; number <= selection.last; ++number) {
            check_interrupted();
            const auto frame = playback.seek(number);
            if (!frame || frame->number != number) break; // the program ended before it
            sink.boundary(playback.machine(), *frame);
            // Counts from 1 within the selection: with first 10, boundary 12 reports 3.
            if (progress) progress->update(number - selection.first + 1);
        }
    }
    check_interrupted();
    if (selection.reaches_end) {
        playback.run_to_end();
        sink.end(playback.machine());
    }
    sink.finish();
}

} // namespace player
