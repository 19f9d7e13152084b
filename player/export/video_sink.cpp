#include "player/export/ffmpeg_process.h"
#include "player/export/frame_canvas.h"
#include "player/export/sinks.h"
#include "player/export/timing.h"
#include "player/export/yuv_frame.h"
#include "player/os/in_order.h"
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
    // Lossy settings chosen by measurement (bench/exports.sh, the README's table). H.264: half
    // the size of crf 18 at the fastest preset, and closer to the frames.
    const std::vector<std::string> x264 = {"-c:v",   "libx264", "-crf",      "20",       "-preset",
                                           "medium", "-tune",   "animation", "-pix_fmt", "yuv420p"};
    switch (format) {
    case ExportFormat::mkv:
        if (lossless) return {"matroska", {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0"}};
        return {"matroska", x264};
    case ExportFormat::webm:
        if (lossless) return {"webm", {"-c:v", "libvpx-vp9", "-lossless", "1", "-pix_fmt", "gbrp"}};
        // The realtime deadline is four times the size for the same closeness to the frames.
        return {"webm",
                {"-c:v", "libvpx-vp9", "-crf", "32", "-b:v", "0", "-deadline", "good", "-cpu-used",
                 "5", "-row-mt", "1", "-pix_fmt", "yuv420p"}};
    case ExportFormat::mov:
        return {"mov", lossless ? x264_rgb : x264};
    default:
        return {"mp4", lossless ? x264_rgb : x264};
    }
}

// What a lossy video says of its colours, so that a player converts back with the matrix we
// converted with: BT.709 at limited range, at every size (players guess BT.601 below HD).
const std::vector<std::string> colour_tags = {"-color_range",     "tv",    "-colorspace", "bt709",
                                              "-color_primaries", "bt709", "-color_trc",  "bt709"};

std::vector<std::string> ffmpeg_arguments(const ExportJob& job, const std::string& path) {
    const Encoding encoding = encoding_for(job.format, job.lossless);
    // Lossy video arrives as the 4:2:0 planes the encoder takes, converted here (half the
    // bytes of RGB, and no conversion of ffmpeg's own to wait for); lossless as RGB.
    std::vector<std::string> arguments = {"ffmpeg",
                                          "-hide_banner",
                                          "-nostdin",
                                          "-loglevel",
                                          "error",
                                          "-f",
                                          "rawvideo",
                                          "-pixel_format",
                                          job.lossless ? "rgb24" : "yuv420p",
                                          "-video_size",
                                          std::to_string(job.size.width) + "x" +
                                              std::to_string(job.size.height),
                                          "-framerate",
                                          std::to_string(job.timing.fps)};
    if (!job.lossless) arguments.insert(arguments.end(), colour_tags.begin(), colour_tags.end());
    arguments.insert(arguments.end(), {"-i", "pipe:0"});
    arguments.insert(arguments.end(), encoding.codec.begin(), encoding.codec.end());
    if (!job.lossless) arguments.insert(arguments.end(), colour_tags.begin(), colour_tags.end());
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

// One frame on its way to ffmpeg.
struct VideoFrame {
    std::vector<uint8_t> bytes; // as ffmpeg takes them
    int64_t repeats = 0;        // frames at the job's rate that show it
};

// How many frames are made side by side while ffmpeg encodes: enough to keep ahead of it.
constexpr int most_video_workers = 4;

// Frames at the job's rate through ffmpeg, each the boundary the job's timing shows at that
// moment, then the text screen for the job's hold time with its cursor blinking. Workers draw
// and convert the frames ahead while this thread computes the next boundaries and writes the
// finished frames in order.
class VideoSink final : public FrameSink {
  public:
    explicit VideoSink(const ExportJob& job)
        : job_(&job), output_(job.target, job.existing),
          ffmpeg_(ffmpeg_arguments(job, output_.write_path())),
          canvases_(workers(job), FrameCanvas(job.size, job.crt)),
          frames_(static_cast<int>(canvases_.size()), std::vector<VideoFrame>(2 * canvases_.size()),
                  [this](VideoFrame& frame) { write(frame); }) {}

    void boundary(const vga::Machine& machine, const vga::FrameInfo& frame) override {
        const FrameTiming& timing = job_->timing;
        const int64_t index = frame.number - job_->frames.first;
        const int64_t repeats =
            timing.first_frame_showing(index + 1) - timing.first_frame_showing(index);
        if (repeats == 0) return; // falls between two frames at this rate
        IndexedImage picture;
        picture.assign(graphics_picture(machine));
        frames_.add([this, picture = std::move(picture), repeats](VideoFrame& out, int worker) {
            out.repeats = repeats;
            FrameCanvas& canvas = canvases_[static_cast<std::size_t>(worker)];
            encode(canvas.draw(picture.view(), job_->layout.graphics), out.bytes);
        });
    }

    void end(const vga::Machine& machine) override {
        frames_.drain();
        if (!job_->text_screen) return;
        const TextFrames text =
            text_frames(canvases_.front(), *job_->text, machine, job_->layout.text);
        std::vector<uint8_t> lit;
        std::vector<uint8_t> dark;
        encode(text.lit, lit);
        encode(text.dark, dark);
        const int64_t frames = hold_units(job_->hold_seconds, job_->timing.fps);
        for (int64_t i = 0; i < frames; ++i) {
            check_interrupted();
            ffmpeg_.write(cursor_lit(job_->timing.text_refresh_at(i)) ? lit : dark);
        }
    }

    void finish() override {
        frames_.drain();
        ffmpeg_.finish();
        if (output_.replaces_a_file()) check_written(output_.write_path(), job_->format);
        output_.commit();
    }

  private:
    static std::size_t workers(const ExportJob& job) {
        const std::size_t frame_bytes = 3 * static_cast<std::size_t>(job.size.width) *
                                        static_cast<std::size_t>(job.size.height);
        // Each worker's canvas and two frames' bytes.
        return static_cast<std::size_t>(std::min(most_video_workers, workers_for(3 * frame_bytes)));
    }

    void encode(const RgbImage& image, std::vector<uint8_t>& bytes) const {
        if (job_->lossless) {
            bytes.assign(image.pixels.begin(), image.pixels.end());
        } else {
            to_yuv420(image, bytes);
        }
    }

    void write(const VideoFrame& frame) {
        for (int64_t i = 0; i < frame.repeats; ++i) ffmpeg_.write(frame.bytes);
    }

    const ExportJob* job_;
    OutputFile output_;
    FfmpegProcess ffmpeg_;
    std::vector<FrameCanvas> canvases_; // one per worker
    InOrder<VideoFrame> frames_;        // last: its workers use what is above
};

} // namespace

std::unique_ptr<FrameSink> make_video_sink(const ExportJob& job) {
    return std::make_unique<VideoSink>(job);
}

} // namespace player
