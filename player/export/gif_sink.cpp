#include "player/export/frame_canvas.h"
#include "player/export/gif_writer.h"
#include "player/export/sinks.h"
#include "player/export/timing.h"
#include "player/os/output_file.h"

namespace player {

namespace {

constexpr int centiseconds_per_second = 100;

// Frames at the job's rate, each the boundary the VGA's display shows at that moment; the text
// screen at the end held for the job's hold time, its cursor blinking as on the monitor. The
// writer merges frames that look alike.
class GifSink final : public FrameSink {
  public:
    explicit GifSink(const ExportJob& job)
        : job_(&job), output_(job.target), gif_(output_, job.size, job.loop), canvas_(job.size) {}

    void boundary(const vga::Machine& machine, const vga::FrameInfo& frame) override {
        const FrameTiming& timing = job_->timing;
        const Rate frames{timing.fps, 1};
        const int64_t index = frame.number - job_->frames.first;
        const int64_t start = centiseconds_at(frames, timing.first_frame_showing(index));
        const int64_t stop = centiseconds_at(frames, timing.first_frame_showing(index + 1));
        // A boundary that falls between two frames at this rate is not shown.
        if (stop > start)
            gif_.add(canvas_.draw(graphics_picture(machine), job_->layout.graphics),
                     static_cast<int>(stop - start));
    }

    void end(const vga::Machine& machine) override {
        if (!job_->text_screen) return;
        const TextFrames text = text_frames(canvas_, *job_->text, machine, job_->layout.text);
        const int64_t hold = hold_units(job_->hold_seconds, centiseconds_per_second);
        // From one blink of the cursor to the next, at the moments of text mode's refreshes.
        int64_t shown_until = 0;
        for (int64_t refresh = 0; shown_until < hold; refresh = next_blink(refresh)) {
            const int64_t until =
                std::min(hold, centiseconds_at(job_->timing.text, next_blink(refresh)));
            gif_.add(cursor_lit(refresh) ? text.lit : text.dark,
                     static_cast<int>(until - shown_until));
            shown_until = until;
        }
    }

    void finish() override {
        gif_.finish();
        output_.commit();
    }

  private:
    const ExportJob* job_;
    OutputFile output_;
    GifWriter gif_;
    FrameCanvas canvas_;
};

} // namespace

std::unique_ptr<FrameSink> make_gif_sink(const ExportJob& job) {
    return std::make_unique<GifSink>(job);
}

} // namespace player
