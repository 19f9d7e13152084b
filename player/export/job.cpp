/*
 * Checks a demo and the parsed options against each other and turns them into the one ExportJob
 * that an exporter reads. A contradiction ends in a Failure carrying the usage status, thrown
 * before the job is returned. The options that need no calculation are copied first, and a web
 * page job leaves at that point after checks of its own. For the other formats the refusals come
 * next, then the rate, the size, the layout in that size, the text screen and its font, each step
 * resting on those before it.
 */
#include "player/export/job.h"

#include "player/export/export.h"
#include "player/export/webp_writer.h"
#include "player/os/exit_status.h"
#include "player/os/failure.h"
#include "player/picture/crt.h"
#include "player/text/font_file.h"

namespace player {

namespace {

// Animated pictures (GIF, WebP) play at 50 frames a second unless told otherwise. Browsers show
// a frame of 10 milliseconds or less for 100: GIF delays are whole centiseconds, so 2 is the
// least that plays as meant; WebP's milliseconds play as meant from 11.
constexpr int animation_default_fps = 50;
constexpr int gif_max_fps = 50;
// At 90 a frame lasts 11.1 milliseconds, which whole milliseconds can hold as 11s and 12s; at 91
// it lasts 10.99, so some frames would have to be 10 or less.
constexpr int webp_max_fps = 90;
constexpr int animation_default_width = 640;
constexpr int video_default_width = 1600; // 5 x 6 screen pixels per pixel at 4:3
constexpr int x264_max_crf = 51;          // VP9's goes to 63

// Being noreturn, it lets the checks below stand as plain ifs: whatever follows one may rely on
// the refused case being gone.
[[noreturn]] void refuse(const std::string& message) {
    throw Failure(message, usage_status);
}

// The page plays both whole programs in the browser and draws them itself; options about which
// frames to write, or how, change nothing in it.
void refuse_for_web_page(const Demo& demo, const Options& options) {
    // The first conflict throws, so a command line with several is told of one at a time, in the
    // order below.
    const auto no_effect = [](const std::string& option, const std::string& why) {
        refuse(option + " has no effect on the web page: " + why);
    };
    // This compares the selection itself, not whether the option was given, so a --frames that
    // spells out the whole run passes.
    if (options.frames != demo.whole_run())
        no_effect("--frames", "it holds both whole programs; its address chooses a boundary "
                              "(frame=N)");
    if (options.fps_given) no_effect("--fps", "its address chooses the rate (fps=N)");
    if (options.hold_given)
        no_effect("--hold", "it holds the text screen until played again, or 3 seconds with "
                            "loop=1 in its address");
    if (options.size) no_effect("--size", "it fills the browser's window");
    if (!options.aspect) no_effect("--no-aspect", "it keeps the 4:3 shape of a VGA monitor");
    if (!options.font_path.empty())
        no_effect("--font", "it holds its own copy of the console font");
    if (options.plain) no_effect("--plain", "it computes with its own portable loops");
    if (options.lossless) no_effect("--lossless", "it computes every pixel itself");
    if (options.crf) no_effect("--crf", "it computes every pixel itself");
    if (!options.preset.empty()) no_effect("--preset", "it computes every pixel itself");
    if (options.loop) no_effect("--loop", "its address chooses it (loop=1)");
    if (options.crt) no_effect("--crt", "its address chooses the monitor's picture (crt=1)");
}

// Each mode at the monitor's shape filling the size, or, in a site's frame, as large as it can
// be with every pixel the same whole number of screen pixels, at the shape nearest the monitor's.
FrameLayout frame_layout(Size size, bool aspect, bool whole_pixels) {
    // The two modes are fitted separately into the same size, so their rectangles can differ in
    // height; the --crt check in make_job looks at both for that reason.
    const Size graphics{vga::screen_width, vga::screen_height};
    const Size text{text_picture_width, text_picture_height};
    if (whole_pixels) {
        return {fit_whole_pixels(graphics, shown_shape(graphics, aspect), size),
                fit_whole_pixels(text, shown_shape(text, aspect), size)};
    }
    return {fit_centred(shown_shape(graphics, aspect), size),
            fit_centred(shown_shape(text, aspect), size)};
}

} // namespace

// The order of the checks matters in two ways: the first conflict decides which message is shown,
// and later lines rely on what earlier ones have ruled out.
ExportJob make_job(const Demo& demo, const Options& options) {
    ExportJob job;
    job.target = options.export_target;
    job.format = choose_export_format(options.export_target, options.format);
    job.existing = options.no_clobber ? Existing::keep : Existing::replace;
    if (options.no_clobber && job.target == "-")
        refuse("--no-clobber has no effect on standard output: nothing there is replaced");
    const FrameSelection& frames = options.frames;
    if (job.format == ExportFormat::png) {
        if (const auto pattern = png_file_pattern(job.target)) {
            job.pattern = *pattern;
        } else if (frames.count() == 1 || frames.text_only()) {
            // One file holds one picture. A selection of a single boundary that also reaches the
            // program's end is accepted here, and the text screen is then left out below because a
            // boundary is selected.
            job.one_picture = true;
        } else {
            refuse(describe_target(job.target) +
                   " is one file, for one boundary (--frames N) or the text screen (--frames "
                   "text); PNG frames go to a folder or a numbered name such as frames/%04d.png");
        }
    }
    // These are copied before the web page's return, so that its job carries them too.
    job.frames = options.frames;
    job.code_path = options.code_path();
    job.lossless = options.lossless;
    job.crf = options.crf;
    job.preset = options.preset;
    job.crt = options.crt;
    job.hold_seconds = options.hold_seconds;
    job.loop = options.loop;
    job.aspect = options.aspect;
    // Set by the named sizes 1080p, 1440p and 4k, which ask for whole-pixel scaling.
    job.upload = options.whole_pixels;
    if (job.format == ExportFormat::html) {
        refuse_for_web_page(demo, options);
        // A web page's job keeps its default timing, size, layout and text, as nothing below is
        // worked out for it.
        return job;
    }

    const bool video = is_video(job.format);
    const bool animation = job.format == ExportFormat::gif || job.format == ExportFormat::webp;
    const bool timed = video || animation;
    // A singular phrase has to start with "a ", because the --crf and --preset message picks its
    // verb by that: "a GIF keeps every pixel", but "PNG frames keep every pixel".
    const std::string what = job.format == ExportFormat::png    ? "PNG frames"
                             : job.format == ExportFormat::rgb  ? "raw frames"
                             : job.format == ExportFormat::gif  ? "a GIF"
                             : job.format == ExportFormat::webp ? "a WebP"
                                                                : "a video";
    if (options.lossless && !video)
        refuse("--lossless is for video; PNG, GIF, WebP and raw frames always keep every pixel");
    if (options.lossless && job.format == ExportFormat::mov) {
        refuse("--lossless has no .mov that players show exactly (QuickTime decodes no lossless "
               "RGB, browsers turn RGB H.264 green); choose .mkv (FFV1), .webm or .mp4 "
               "(lossless VP9)");
    }
    for (const auto& [option, given] :
         {std::pair{"--crf", options.crf.has_value()}, {"--preset", !options.preset.empty()}}) {
        if (!given) continue;
        if (!video) {
            refuse(std::string(option) + " tunes lossy video; " + what +
                   (what.starts_with("a ") ? " keeps" : " keep") + " every pixel");
        }
        if (options.lossless)
            refuse(std::string(option) + " has no effect with --lossless: it keeps every pixel");
    }
    // Other formats and --lossless were refused with --crf above, so whatever is not WebM here is
    // H.264. A value of 55 is refused for .mp4 and passes this check for .webm.
    if (options.crf && job.format != ExportFormat::webm && *options.crf > x264_max_crf) {
        refuse("--crf for H.264 (.mp4, .mkv, .mov) is 0 to " + std::to_string(x264_max_crf) +
               ", not " + std::to_string(*options.crf));
    }
    if (!options.preset.empty() && job.format == ExportFormat::webm)
        refuse("--preset names x264's speeds, for .mp4, .mkv and .mov; VP9 in .webm has none");
    if (job.format == ExportFormat::rgb && frames.text_only())
        refuse("raw frames hold only graphics boundaries; --frames text selects none");
    if (options.fps_given && !timed)
        refuse("--fps has no effect on " + what + ": they hold one picture per boundary");
    if (options.hold_given && !timed)
        refuse("--hold has no effect on " + what + ": only a GIF, a WebP or a video plays in time");
    if (!options.aspect && job.format == ExportFormat::rgb)
        refuse("--no-aspect has no effect on raw frames: they fill their size and say nothing "
               "of its shape");
    if (options.crt && job.format == ExportFormat::gif)
        refuse("--crt needs more than a GIF's 256 colours a frame for the monitor's shades");
    if (options.crt && job.format == ExportFormat::rgb)
        refuse("--crt is for PNG frames, WebP and video; raw frames hold the exact picture");
    // This has to come before the rate is chosen: --fps max counts as given but holds no number,
    // and the code below dereferences options.fps whenever the option was given.
    if (options.fps_given && !options.fps)
        refuse("--fps max means nothing for an export; give frames a second");
    if (options.loop && !animation) {
        refuse("--loop has no effect on " + what + ": " +
               (video ? "players and sites choose whether a video repeats"
                      : "they hold one picture per boundary"));
    }
    if (options.whole_pixels && !timed) {
        refuse("--size 1080p, 1440p and 4k are for a GIF, a WebP or a video; " + what +
               " fill a size given as WxH");
    }

    // Video runs at the display's own refresh rate unless --fps says otherwise. PNG and raw frames
    // keep this value too, since --fps was refused for them.
    int fps = vga_refresh_hz;
    if (animation) {
        fps = options.fps_given ? *options.fps : animation_default_fps;
        // At 60 a frame would last 1.67 centiseconds, so whole delays would have to include 1s,
        // which browsers stretch to 10.
        if (job.format == ExportFormat::gif && fps > gif_max_fps) {
            refuse("a GIF plays at most 50 frames a second: browsers show delays under 2 "
                   "centiseconds as 10, so it would play too slowly");
        }
        if (job.format == ExportFormat::webp && fps > webp_max_fps) {
            refuse("a WebP plays at most 90 frames a second: browsers show frames of 10 "
                   "milliseconds or less for 100, so it would play too slowly");
        }
    } else if (options.fps_given) {
        fps = *options.fps;
    }
    job.timing = FrameTiming::at(fps);

    // --crt is tested before the animation default, so a WebP with it starts 1600 wide instead of
    // 640, and PNG frames start there instead of at the machine's own size.
    if (options.size) {
        job.size = *options.size;
    } else if (video || options.crt) {
        job.size = shown_size(video_default_width, options.aspect);
    } else if (animation) {
        job.size = shown_size(animation_default_width, options.aspect);
    } else {
        job.size = {vga::screen_width, vga::screen_height};
    }
    if (job.format == ExportFormat::webp &&
        std::max(job.size.width, job.size.height) > WebpWriter::max_side)
        refuse("a WebP is at most " + std::to_string(WebpWriter::max_side) +
               " pixels wide and high");
    // Either side being odd is enough: 641x480 is refused, while lossless video may have it.
    if (video && !options.lossless && (job.size.width % 2 != 0 || job.size.height % 2 != 0))
        refuse("lossy video needs an even width and height, not " + std::to_string(job.size.width) +
               "x" + std::to_string(job.size.height));
    // The layout needs the final size, given or default, and the --crt check below needs the
    // layout.
    job.layout = frame_layout(job.size, options.aspect, options.whole_pixels);

    const bool has_text_screen = frames.reaches_end && demo.leaves_text_screen;
    // A PNG has no duration, so the hold time does not decide for it; in a GIF, a WebP or a video,
    // a hold of 0 leaves the text screen out.
    const bool held = job.format == ExportFormat::png || options.hold_seconds > 0;
    // One PNG file holds the text screen only when it is all that is selected.
    job.text_screen = job.format != ExportFormat::rgb && has_text_screen && held &&
                      !(job.one_picture && frames.count() > 0);
    // The lines that count are the picture's, not the black borders' around it.
    const Rect& lowest = job.text_screen && job.layout.text.height < job.layout.graphics.height
                             ? job.layout.text
                             : job.layout.graphics;
    // The smaller picture decides, as both modes must have enough lines. With 1000x1000 at 4:3 the
    // picture is 1000x750, so 750 is compared, and a refusal names the size around the picture as
    // well.
    if (options.crt && lowest.height < CrtParameters::least_lines) {
        const std::string picture =
            std::to_string(lowest.width) + "x" + std::to_string(lowest.height);
        refuse("--crt needs at least " + std::to_string(CrtParameters::least_lines) +
               " lines to show the monitor's 400 scan lines, not " +
               (job.size == Size{lowest.width, lowest.height}
                    ? picture
                    : picture + " (the picture in " + std::to_string(job.size.width) + "x" +
                          std::to_string(job.size.height) + ")"));
    }
    // Nothing is selected and no text screen is left. If the program does leave one, the hold of 0
    // removed it, since the one-picture rule applies only when a boundary is selected.
    if (frames.count() == 0 && !job.text_screen) {
        refuse(has_text_screen ? "--frames text with --hold 0 leaves nothing to export"
                               : std::string(demo.name) +
                                     " leaves no text screen; --frames text selects nothing");
    }
    if (!options.font_path.empty() && !job.text_screen)
        refuse("--font has no effect: this export holds no text screen");
    // The font is loaded only for a job that shows text, and job.text is filled whenever
    // text_screen is set: GifSink::end() dereferences it after testing that flag alone.
    if (job.text_screen) {
        try {
            job.text.emplace(load_chosen_font(options.font_path));
        } catch (const FontError& error) {
            // A font that cannot be loaded becomes a Failure without the usage status that
            // refuse() gives.
            throw Failure(error.what());
        }
    }
    return job;
}

} // namespace player
