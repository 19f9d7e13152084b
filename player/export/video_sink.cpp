#include "player/export/ffmpeg_process.h"
#include "player/export/sinks.h"
#include "player/export/timing.h"
#include "player/os/output_file.h"
#include "player/text/text_picture.h"

#include <cmath>

namespace player {

namespace {

struct Encoding {
    std::string muxer;
    std::vector<std::string> codec;
};

// Lossless keeps every RGB value; lossy keeps the pixel edges sharp (the picture is already
// scaled by nearest neighbour here, so the encoder sees square blocks of one colour).
Encoding encoding_for(ExportFormat format, bool lossless) {
    const std::vector<std::string> x264_rgb = {"-c:v", "libx264rgb", "-qp",
                                               "0",    "-preset",    "veryfast"};
    const std::vector<std::string> x264 = {"-c:v",    "libx264",  "-crf",     "18",
                                           "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    switch (format) {
    case ExportFormat::mkv:
        if (lossless) return {"matroska", {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0"}};
        return {"matroska", x264};
    case ExportFormat::webm:
        if (lossless) return {"webm", {"-c:v", "libvpx-vp9", "-lossless", "1", "-pix_fmt", "gbrp"}};
        return {"webm",
                {"-c:v", "libvpx-vp9", "-crf", "24", "-b:v", "0", "-deadline", "realtime",
                 "-cpu-used", "8", "-row-mt", "1", "-pix_fmt", "yuv420p"}};
    case ExportFormat::mov:
        return {"mov", lossless ? x264_rgb : x264};
    default:
        return {"mp4", lossless ? x264_rgb : x264};
    }
}

std::vector<std::string> ffmpeg_arguments(const ExportJob& job, const std::string& path) {
    const Encoding encoding = encoding_for(job.format, job.options->lossless);
    std::vector<std::string> arguments = {"ffmpeg",
                                          "-hide_banner",
                                          "-nostdin",
                                          "-loglevel",
                                          "error",
                                          "-f",
                                          "rawvideo",
                                          "-pixel_format",
                                          "rgb24",
                                          "-video_size",
                                          std::to_string(job.size.width) + "x" +
                                              std::to_string(job.size.height),
                                          "-framerate",
                                          std::to_string(job.fps),
                                          "-i",
                                          "pipe:0"};
    arguments.insert(arguments.end(), encoding.codec.begin(), encoding.codec.end());
    if (encoding.muxer == "mp4" || encoding.muxer == "mov")
        arguments.insert(arguments.end(), {"-movflags", "+faststart"});
    // "file:" keeps a name that starts with a protocol or '-' a plain file name.
    arguments.insert(arguments.end(), {"-f", encoding.muxer, "-y", "file:" + path});
    return arguments;
}

} // namespace

void export_video(const ExportJob& job) {
    OutputFile output(job.target);
    FfmpegProcess ffmpeg(ffmpeg_arguments(job, output.write_path()));
    const FrameLayout layout = frame_layout(job.size, job.options->aspect);
    Playback playback(*job.demo, chosen_code_path(*job.options));
    const vga::Machine& end =
        walk_boundaries(job, playback, [&](const vga::Machine& machine, int number) {
            const int64_t index = number - job.first;
            const int64_t frames =
                first_frame_showing(index + 1, job.fps) - first_frame_showing(index, job.fps);
            if (frames == 0) return;
            const RgbImage frame = framed(graphics_picture(machine), layout.graphics, job.size);
            for (int64_t i = 0; i < frames; ++i) ffmpeg.write(frame.pixels);
        });
    if (job.text_screen) {
        const RgbImage lit = text_frame(job, layout, end, true);
        const RgbImage dark = text_frame(job, layout, end, false);
        const auto frames = std::llround(job.options->hold_seconds * job.fps);
        for (int64_t i = 0; i < frames; ++i) {
            check_interrupted();
            ffmpeg.write(cursor_lit(boundary_at_frame(i, job.fps)) ? lit.pixels : dark.pixels);
        }
    }
    ffmpeg.finish();
    output.commit();
}

} // namespace player
