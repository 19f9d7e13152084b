#include "player/export/job.h"

#include "player/os/exit_status.h"
#include "player/os/failure.h"
#include "player/text/font_file.h"

namespace player {

namespace {

constexpr int gif_default_fps = 50;
constexpr int gif_max_fps = 100; // GIF delays are whole centiseconds
constexpr int gif_default_width = 640;
constexpr int video_default_width = 1600; // 5 x 6 screen pixels per pixel at 4:3

[[noreturn]] void refuse(const std::string& message) {
    throw Failure(message, usage_status);
}

// The page plays both whole programs in the browser and draws them itself; options about which
// frames to write, or how, change nothing in it.
void refuse_for_web_page(const Demo& demo, const Options& options) {
    const auto refuse_option = [](const std::string& option, const std::string& instead) {
        refuse(option +
               " does not apply to the web page, which plays the whole run in the "
               "browser" +
               instead);
    };
    if (options.frames != demo.whole_run())
        refuse_option("--frames", "; its address chooses a boundary (frame=N)");
    if (options.fps_given) refuse_option("--fps", "; its address chooses the rate (fps=N)");
    if (options.size) refuse_option("--size", ", as large as its window");
    if (!options.aspect) refuse_option("--no-aspect", " at the 4:3 shape of a VGA monitor");
    if (!options.font_path.empty()) refuse_option("--font", " with the console font built in");
    if (options.plain) refuse_option("--plain", " with its own portable loops");
}

FrameLayout frame_layout(Size size, bool aspect) {
    return {fit_centred(shown_shape({vga::screen_width, vga::screen_height}, aspect), size),
            fit_centred(shown_shape({text_picture_width, text_picture_height}, aspect), size)};
}

} // namespace

ExportJob make_job(const Demo& demo, const Options& options) {
    ExportJob job;
    job.target = options.export_target;
    job.format = choose_export_format(options.export_target, options.format);
    job.frames = options.frames;
    job.code_path = options.code_path();
    job.lossless = options.lossless;
    job.hold_seconds = options.hold_seconds;
    const FrameSelection& frames = options.frames;
    if (job.format == ExportFormat::html) {
        refuse_for_web_page(demo, options);
        if (options.lossless) refuse("--lossless is for video; the web page computes every pixel");
        return job;
    }

    const bool video = is_video(job.format);
    if (video && job.target == "-")
        refuse("standard output takes raw frames or a GIF; name a video file");
    if (options.lossless && !video)
        refuse("--lossless is for video; PNG, GIF and raw frames always keep every pixel");
    if (job.format == ExportFormat::rgb && frames.text_only())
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
        job.size = shown_size(gif_default_width, options.aspect);
    } else if (video) {
        job.size = shown_size(video_default_width, options.aspect);
    } else {
        job.size = {vga::screen_width, vga::screen_height};
    }
    if (video && !options.lossless && (job.size.width % 2 != 0 || job.size.height % 2 != 0))
        refuse("lossy video needs an even width and height, not " + std::to_string(job.size.width) +
               "x" + std::to_string(job.size.height));
    job.layout = frame_layout(job.size, options.aspect);

    const bool has_text_screen = frames.reaches_end && demo.leaves_text_screen;
    const bool held = job.format == ExportFormat::png || options.hold_seconds > 0;
    job.text_screen = job.format != ExportFormat::rgb && has_text_screen && held;
    if (frames.count() == 0 && !job.text_screen) {
        refuse(has_text_screen ? "--frames text with --hold 0 leaves nothing to export"
                               : std::string(demo.name) +
                                     " leaves no text screen; --frames text selects nothing");
    }
    if (job.text_screen) {
        try {
            job.text.emplace(
                load_psf_font(options.font_path.empty() ? default_font_path() : options.font_path));
        } catch (const FontError& error) {
            throw Failure(error.what());
        }
    }
    return job;
}

} // namespace player
