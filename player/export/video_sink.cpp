#include "player/export/ffmpeg_process.h"
#include "player/export/frame_canvas.h"
#include "player/export/sinks.h"
#include "player/export/timing.h"
#include "player/export/video_parts.h"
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
    std::vector<std::string> container; // the muxer's options for a file that is gone back over
};

// Lossy settings chosen by measurement (bench/exports.sh, the README's table). H.264: half the
// size of crf 18 at the fastest preset, and closer to the frames; VP9 at the realtime deadline
// is four times the size for the same closeness.
constexpr int x264_default_crf = 20;
constexpr int vp9_default_crf = 32;
constexpr std::string_view x264_default_preset = "medium";
// What the video sites ask of an upload: B-frames, and references few enough for the level
// its size and rate need (4k at 60 frames a second within 5.2).
constexpr int upload_b_frames = 2;
constexpr int upload_references = 4;

// Lossless keeps every RGB value; lossy keeps the pixel edges sharp (the picture is already
// scaled by nearest neighbour here, so the encoder sees square blocks of one colour).
Encoding encoding_for(const ExportJob& job) {
    const bool upload = job.upload;
    if (job.lossless) {
        // Lossless VP9 in RGB, which Chromium, Firefox and mpv show exactly (RGB H.264 is
        // green in Chromium).
        const std::vector<std::string> vp9 = {
            "-c:v",     "libvpx-vp9", "-lossless", "1", "-g", std::to_string(vp9_keyframe_frames),
            "-pix_fmt", "gbrp"};
        if (job.format == ExportFormat::mkv)
            return {"matroska", {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0"}, {}};
        if (job.format == ExportFormat::webm) return {"webm", vp9, {}};
        return {"mp4", vp9, {"-movflags", "+faststart"}};
    }
    // An upload's Matroska (WebM too) holds its index of keyframes at the front.
    const std::vector<std::string> matroska_container =
        upload ? std::vector<std::string>{"-cues_to_front", "1"} : std::vector<std::string>{};
    if (job.format == ExportFormat::webm) {
        return {"webm",
                {"-c:v", "libvpx-vp9", "-crf", std::to_string(job.crf.value_or(vp9_default_crf)),
                 "-b:v", "0", "-deadline", "good", "-cpu-used", "5", "-row-mt", "1", "-g",
                 std::to_string(vp9_keyframe_frames), "-pix_fmt", "yuv420p"},
                matroska_container};
    }
    std::vector<std::string> x264 = {
        "-c:v",    "libx264",
        "-crf",    std::to_string(job.crf.value_or(x264_default_crf)),
        "-preset", job.preset.empty() ? std::string(x264_default_preset) : job.preset,
        "-tune",   "animation"};
    if (upload) {
        // A closed group of pictures every half second, never longer after a change of scene.
        x264.insert(x264.end(), {"-g", std::to_string(job.timing.fps / 2), "-sc_threshold", "0",
                                 "-flags", "+cgop", "-bf", std::to_string(upload_b_frames), "-refs",
                                 std::to_string(upload_references)});
    }
    x264.insert(x264.end(), {"-pix_fmt", "yuv420p"});
    if (job.format == ExportFormat::mkv) return {"matroska", x264, matroska_container};
    // No edit list for an upload: the sites ask for none (it holds the B-frames' delay).
    std::vector<std::string> container = {"-movflags", "+faststart"};
    if (upload) container.insert(container.end(), {"-use_editlist", "0"});
    return {job.format == ExportFormat::mov ? "mov" : "mp4", x264, container};
}

// What a lossy video says of its colours, so that a player converts back with the matrix we
// converted with: BT.601 at limited range, at every size (Chromium's and Firefox's BT.709 is
// up to 10 levels off in saturated blue). The colours themselves are sRGB's, whose primaries
// and transfer are BT.709's, so that a player that manages colour converts nothing.
const std::vector<std::string> colour_tags = {
    "-color_range",     "tv",    "-colorspace", "smpte170m",
    "-color_primaries", "bt709", "-color_trc",  "bt709"};

// Where ffmpeg writes: the file to be renamed into place (or a part to be joined), by name, or a
// stream (standard output, a device, a pipe), through the descriptor we opened: a name such as
// /dev/stdout or /proc/self/fd/1 would name ffmpeg's own.
struct Destination {
    std::string url;
    bool streamed = false;
    bool part = false; // Matroska, without the container's options: the join applies them
};

Destination destination_of(const OutputFile& output) {
    // "file:" keeps a name that starts with a protocol or '-' a plain file name.
    if (output.replaces_a_file()) return {"file:" + output.write_path(), false, false};
    return {"pipe:1", true, false};
}

const std::vector<std::string> quiet_ffmpeg = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel",
                                               "error"};

void add_output(std::vector<std::string>& arguments, const Encoding& encoding,
                const Destination& to) {
    if (to.part) {
        arguments.insert(arguments.end(), {"-f", "matroska", "-y", to.url});
        return;
    }
    // A stream cannot be gone back over: MP4 and MOV are written in fragments, each with its
    // own index, and Matroska without its index of keyframes.
    if (!to.streamed) {
        arguments.insert(arguments.end(), encoding.container.begin(), encoding.container.end());
    } else if (encoding.muxer == "mp4" || encoding.muxer == "mov") {
        arguments.insert(arguments.end(),
                         {"-movflags", "+frag_keyframe+empty_moov+default_base_moof"});
    }
    arguments.insert(arguments.end(), {"-f", encoding.muxer, "-y", to.url});
}

std::vector<std::string> ffmpeg_arguments(const ExportJob& job, const Destination& to) {
    const Encoding encoding = encoding_for(job);
    // Lossy video arrives as the 4:2:0 planes the encoder takes, converted here (half the
    // bytes of RGB, and no conversion of ffmpeg's own to wait for); lossless as RGB.
    std::vector<std::string> arguments = quiet_ffmpeg;
    arguments.insert(arguments.end(),
                     {"-f", "rawvideo", "-pixel_format", job.lossless ? "rgb24" : "yuv420p",
                      "-video_size",
                      std::to_string(job.size.width) + "x" + std::to_string(job.size.height),
                      "-framerate", std::to_string(job.timing.fps)});
    if (!job.lossless) arguments.insert(arguments.end(), colour_tags.begin(), colour_tags.end());
    arguments.insert(arguments.end(), {"-i", "pipe:0"});
    arguments.insert(arguments.end(), encoding.codec.begin(), encoding.codec.end());
    if (!job.lossless) arguments.insert(arguments.end(), colour_tags.begin(), colour_tags.end());
    add_output(arguments, encoding, to);
    return arguments;
}

// Nothing replaces a file unless it begins as its container does: an ISO media "ftyp" box
// (mp4, mov) or the EBML magic (Matroska, WebM).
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

} // namespace

std::vector<std::string> join_arguments(const ExportJob& job, const OutputFile& output,
                                        const std::string& list) {
    std::vector<std::string> arguments = quiet_ffmpeg;
    arguments.insert(arguments.end(), {"-f", "concat", "-i", "file:" + list, "-c", "copy"});
    add_output(arguments, encoding_for(job), destination_of(output));
    return arguments;
}

void commit_video(OutputFile& output, ExportFormat format) {
    if (output.replaces_a_file()) check_written(output.write_path(), format);
    output.commit();
}

int64_t graphics_frames(const ExportJob& job) {
    return job.timing.first_frame_showing(job.frames.count());
}

int64_t video_frames(const ExportJob& job) {
    return graphics_frames(job) +
           (job.text_screen ? hold_units(job.hold_seconds, job.timing.fps) : 0);
}

bool encoded_in_parts(const ExportJob& job) {
    return job.format == ExportFormat::webm || (job.lossless && job.format == ExportFormat::mp4);
}

namespace {

// One frame on its way to ffmpeg.
struct VideoFrame {
    std::vector<uint8_t> bytes; // as ffmpeg takes them
    int64_t repeats = 0;        // frames at the job's rate that show it
};

// How many frames are made side by side while ffmpeg encodes: enough to keep ahead of it.
constexpr int most_video_workers = 4;

// Frames at the job's rate through ffmpeg, each the boundary the job's timing shows at that
// moment, then the text screen for the job's hold time with its cursor blinking: the whole
// video into the job's target, or a part's frames into the part's file. Workers draw and
// convert the frames ahead while this thread computes the next boundaries and writes the
// finished frames in order.
class VideoSink final : public FrameSink {
  public:
    VideoSink(const ExportJob& job, const VideoPart* part)
        : job_(&job), part_(part != nullptr ? *part : VideoPart{0, video_frames(job), {}}),
          workers_(part != nullptr ? 1 : workers(job)),
          canvases_(drawn_in_rgb(job) ? workers_ : 0, FrameCanvas(job.size, job.crt)),
          frames_(static_cast<int>(workers_), std::vector<VideoFrame>(2 * workers_),
                  [this](VideoFrame& frame) { write(frame); }) {
        if (part != nullptr) {
            ffmpeg_.emplace(ffmpeg_arguments(job, {"file:" + part->path, false, true}));
            return;
        }
        output_.emplace(job.target, job.existing);
        ffmpeg_.emplace(ffmpeg_arguments(job, destination_of(*output_)),
                        output_->stream_descriptor());
    }

    void boundary(const vga::Machine& machine, const vga::FrameInfo& frame) override {
        check_abandoned();
        const FrameTiming& timing = job_->timing;
        const int64_t index = frame.number - job_->frames.first;
        const int64_t repeats = std::min(timing.first_frame_showing(index + 1), part_.end_frame) -
                                std::max(timing.first_frame_showing(index), part_.first_frame);
        if (repeats <= 0) return; // falls between two frames at this rate, or outside the part
        IndexedImage picture;
        picture.assign(graphics_picture(machine));
        frames_.add([this, picture = std::move(picture), repeats](VideoFrame& out, int worker) {
            out.repeats = repeats;
            encode(picture.view(), job_->layout.graphics, worker, out.bytes);
        });
    }

    void end(const vga::Machine& machine) override {
        frames_.drain();
        if (!job_->text_screen) return;
        std::vector<uint8_t> lit;
        std::vector<uint8_t> dark;
        encode(job_->text->paint(machine, true).view(), job_->layout.text, 0, lit);
        encode(job_->text->paint(machine, false).view(), job_->layout.text, 0, dark);
        const int64_t first = graphics_frames(*job_);
        for (int64_t frame = std::max(first, part_.first_frame); frame < part_.end_frame; ++frame) {
            check_interrupted();
            check_abandoned();
            const bool cursor = cursor_lit(job_->timing.text_refresh_at(frame - first));
            send(cursor ? lit : dark);
        }
    }

    void finish() override {
        frames_.drain();
        ffmpeg_->finish();
        if (!output_) return; // a part, for the join
        commit_video(*output_, job_->format);
    }

  private:
    // Whether frames are drawn in RGB (lossless, or the monitor's picture) before ffmpeg takes
    // them; other frames are made from the palette indices.
    static bool drawn_in_rgb(const ExportJob& job) { return job.lossless || job.crt; }

    static std::size_t workers(const ExportJob& job) {
        const std::size_t frame_bytes = 3 * static_cast<std::size_t>(job.size.width) *
                                        static_cast<std::size_t>(job.size.height);
        // Each worker's canvas and two frames' bytes.
        return static_cast<std::size_t>(std::min(most_video_workers, workers_for(3 * frame_bytes)));
    }

    void check_abandoned() const {
        if (part_.abandoned != nullptr && part_.abandoned->load()) throw PartAbandoned{};
    }

    // A frame of `picture` in `area` as ffmpeg takes it, drawn on the worker's canvas where it
    // is RGB: lossy frames are made from the palette indices, but for the monitor's picture.
    void encode(const IndexedPicture& picture, Rect area, int worker, std::vector<uint8_t>& bytes) {
        if (!drawn_in_rgb(*job_)) {
            to_yuv420(picture, area, job_->size, bytes);
            return;
        }
        const RgbImage& image = canvases_[static_cast<std::size_t>(worker)].draw(picture, area);
        if (job_->lossless) {
            bytes.assign(image.pixels.begin(), image.pixels.end());
        } else {
            to_yuv420(image, bytes);
        }
    }

    void write(const VideoFrame& frame) {
        for (int64_t i = 0; i < frame.repeats; ++i) send(frame.bytes);
    }

    void send(std::span<const uint8_t> bytes) {
        ffmpeg_->write(bytes);
        if (part_.frames_written != nullptr) ++*part_.frames_written;
    }

    const ExportJob* job_;
    VideoPart part_;                   // the whole video where it is not a part
    std::optional<OutputFile> output_; // the target, where it is not a part
    std::optional<FfmpegProcess> ffmpeg_;
    std::size_t workers_;
    std::vector<FrameCanvas> canvases_; // one per worker, where frames are drawn in RGB
    InOrder<VideoFrame> frames_;        // last: its workers use what is above
};

} // namespace

std::unique_ptr<FrameSink> make_video_sink(const ExportJob& job) {
    return std::make_unique<VideoSink>(job, nullptr);
}

std::unique_ptr<FrameSink> make_video_part_sink(const ExportJob& job, const VideoPart& part) {
    return std::make_unique<VideoSink>(job, &part);
}

} // namespace player
