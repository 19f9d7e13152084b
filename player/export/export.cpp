#include "player/export/export.h"

#include "player/export/sinks.h"
#include "player/os/output_file.h"
#include "player/os/stop_signals.h"

#include <cstdio>

namespace player {

namespace {

constexpr int usage_status = 2;
constexpr int gif_default_fps = 50;
constexpr int gif_max_fps = 100; // GIF delays are whole centiseconds
constexpr Size native_size{vga::screen_width, vga::screen_height};
constexpr Size gif_default_size{640, 480};
constexpr Size video_default_size{1600, 1200};

[[noreturn]] void refuse(const std::string& message) {
    throw ExportError(message, usage_status);
}

bool leaves_text_screen(const Demo& demo) {
    Playback playback(demo);
    playback.run_to_end();
    return playback.machine().text_screen != vga::Machine::blank_text_screen();
}

// Without --size, square pixels keep the default width and take the picture's height.
Size default_size(Size size, bool aspect) {
    if (aspect) return size;
    return {size.width, size.width * vga::screen_height / vga::screen_width};
}

ExportJob make_job(const Demo& demo, const Options& options) {
    ExportJob job;
    job.demo = &demo;
    job.options = &options;
    job.target = options.export_target;
    job.format = choose_export_format(options.export_target, options.format);
    const FrameSelection& frames = options.frames;
    job.first = frames.first;
    job.last = frames.text_only ? frames.first - 1 : frames.last;

    const bool video = is_video(job.format);
    if (video && job.target == "-")
        refuse("standard output takes raw frames or a GIF; name a video file");
    if (options.lossless && !video)
        refuse("--lossless is for video; PNG, GIF and raw frames always keep every pixel");
    if (job.format == ExportFormat::rgb && frames.text_only)
        refuse("raw frames hold only graphics boundaries; --frames text selects none");
    if (options.fps_given && !options.fps)
        refuse("--fps max means nothing for an export; give frames a second");

    if (job.format == ExportFormat::gif) {
        job.fps = options.fps_given ? *options.fps : gif_default_fps;
        if (job.fps > gif_max_fps)
            refuse("a GIF holds at most 100 frames a second (its delays are centiseconds)");
    } else if (options.fps_given) {
        job.fps = *options.fps;
    }

    if (options.size) {
        job.size = *options.size;
    } else if (job.format == ExportFormat::gif) {
        job.size = default_size(gif_default_size, options.aspect);
    } else if (video) {
        job.size = default_size(video_default_size, options.aspect);
    } else {
        job.size = native_size;
    }
    if (video && !options.lossless && (job.size.width % 2 != 0 || job.size.height % 2 != 0))
        refuse("lossy video needs an even width and height, not " + std::to_string(job.size.width) +
               "x" + std::to_string(job.size.height));

    const bool reaches_end = frames.text_only || frames.last == demo.boundary_count;
    const bool has_text_screen = reaches_end && leaves_text_screen(demo);
    const bool held = job.format == ExportFormat::png || options.hold_seconds > 0;
    job.text_screen = job.format != ExportFormat::rgb && has_text_screen && held;
    if (job.boundaries() == 0 && !job.text_screen) {
        refuse(has_text_screen ? "--frames text with --hold 0 leaves nothing to export"
                               : std::string(demo.name) +
                                     " leaves no text screen; --frames text selects nothing");
    }
    if (job.text_screen) {
        try {
            job.font =
                load_psf_font(options.font_path.empty() ? default_font_path() : options.font_path);
        } catch (const FontError& error) {
            throw ExportError(error.what());
        }
    }
    return job;
}

void run_job(const ExportJob& job) {
    switch (job.format) {
    case ExportFormat::png:
        export_png_sequence(job);
        return;
    case ExportFormat::gif:
        export_gif(job);
        return;
    case ExportFormat::rgb:
        export_raw(job);
        return;
    case ExportFormat::mp4:
    case ExportFormat::webm:
    case ExportFormat::mkv:
    case ExportFormat::mov:
        export_video(job);
        return;
    }
}

} // namespace

int export_frames(const Demo& demo, const Options& options) {
    const std::string name(demo.name);
    const StopSignals signals;
    ignore_write_signals();
    try {
        run_job(make_job(demo, options));
        return 0;
    } catch (const ExportError& error) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
        return error.exit_status;
    } catch (const ExportInterrupted& interrupted) {
        std::fprintf(stderr, "%s: export to %s interrupted\n", name.c_str(),
                     describe_target(options.export_target).c_str());
        return 128 + interrupted.signal_number;
    } catch (const ReaderGone&) {
        return 0;
    }
}

} // namespace player
