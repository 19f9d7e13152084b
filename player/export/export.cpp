#include "player/export/export.h"

#include "player/export/drive.h"
#include "player/export/sinks.h"
#include "player/export/video_parts.h"
#include "player/export/web_page.h"
#include "player/os/output_file.h"
#include "player/os/stop_signals.h"

#include <cstdio>

namespace player {

std::unique_ptr<FrameSink> make_sink(const ExportJob& job) {
    switch (job.format) {
    case ExportFormat::png:
        return make_png_sink(job);
    case ExportFormat::gif:
        return make_gif_sink(job);
    case ExportFormat::rgb:
        return make_raw_sink(job);
    case ExportFormat::mp4:
    case ExportFormat::webm:
    case ExportFormat::mkv:
    case ExportFormat::mov:
        return make_video_sink(job);
    case ExportFormat::html:
        break; // a page, not frames: export_frames writes it
    }
    return nullptr;
}

int export_frames(const Demo& demo, const Options& options) {
    const std::string name(demo.name);
    const StopSignals signals;
    try {
        const ExportJob job = make_job(demo, options);
        if (job.format == ExportFormat::html) {
            write_web_page(job.target, demo.name);
            return 0;
        }
        if (export_video_in_parts(demo, job)) return 0;
        const std::unique_ptr<FrameSink> sink = make_sink(job);
        feed_sink(demo, job.code_path, job.frames, *sink, true);
        return 0;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), failure.what());
        return failure.exit_status;
    } catch (const Interrupted& interrupted) {
        std::fprintf(stderr, "%s: export to %s interrupted\n", name.c_str(),
                     describe_target(options.export_target).c_str());
        return signal_status(interrupted.signal_number);
    } catch (const ReaderGone&) {
        return 0;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", name.c_str());
        return failure_status;
    }
}

} // namespace player
