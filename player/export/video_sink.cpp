#include "player/export/ffmpeg_process.h"
#include "player/export/frame_canvas.h"
#include "player/export/sinks.h"
#include "player/export/timing.h"
#include "player/os/output_file.h"
#include "player/os/stop_signals.h"

#include <array>
#include <cmath>
#include <fstream>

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
    const Encoding encoding = encoding_for(job.format, job.lossless);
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

// An encoder that says it succeeded may still have written nothing usable; nothing replaces a
// file unless it begins as its container does: an ISO media "ftyp" box (mp4, mov) or the EBML
// magic (Matroska, WebM).
void check_written(const std::string& path, ExportFormat format) {
    std::array<uint8_t, 8> start{};
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(start.data()), start.size());
    const bool whole = file.gcount() == static_cast<std::streamsize>(start.size());
    const bool iso = std::equal(start.begin() + 4, start.end(), std::string_view("ftyp").begin());
    const bool ebml = start[0] == 0x1A && start[1] == 0x45 && start[2] == 0xDF && start[3] == 0xA3;
    const bool matroska = format == ExportFormat::mkv || format == ExportFormat::webm;
    if (!whole || (matroska ? !ebml : !iso))
        throw Failure("ffmpeg reported success but wrote no usable video; nothing was replaced");
}

// Frames at the job's rate through ffmpeg, each the boundary a 70 Hz display shows at that
// moment, then the text screen for the job's hold time with its cursor blinking.
class VideoSink final : public FrameSink {
  public:
    explicit VideoSink(const ExportJob& job)
        : job_(&job), output_(job.target), ffmpeg_(ffmpeg_arguments(job, output_.write_path())),
          canvas_(job.size, job.crt) {}

    void boundary(const vga::Machine& machine, const vga::FrameInfo& frame) override {
        const int64_t index = frame.number - job_->frames.first;
        const int64_t frames =
            first_frame_showing(index + 1, job_->fps) - first_frame_showing(index, job_->fps);
        if (frames == 0) return;
        const RgbImage& picture = canvas_.draw(graphics_picture(machine), job_->layout.graphics);
        for (int64_t i = 0; i < frames; ++i) ffmpeg_.write(picture.pixels);
    }

    void end(const vga::Machine& machine) override {
        if (!job_->text_screen) return;
        const TextFrames text = text_frames(canvas_, *job_->text, machine, job_->layout.text);
        const int64_t frames = hold_units(job_->hold_seconds, job_->fps);
        for (int64_t i = 0; i < frames; ++i) {
            check_interrupted();
            ffmpeg_.write(cursor_lit(boundary_at_frame(i, job_->fps)) ? text.lit.pixels
                                                                      : text.dark.pixels);
        }
    }

    void finish() override {
        ffmpeg_.finish();
        if (output_.replaces_a_file()) check_written(output_.write_path(), job_->format);
        output_.commit();
    }

  private:
    const ExportJob* job_;
    OutputFile output_;
    FfmpegProcess ffmpeg_;
    FrameCanvas canvas_;
};

} // namespace

std::unique_ptr<FrameSink> make_video_sink(const ExportJob& job) {
    return std::make_unique<VideoSink>(job);
}

} // namespace player
