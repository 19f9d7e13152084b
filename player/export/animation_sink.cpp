#include "player/export/frame_canvas.h"
#include "player/export/gif_writer.h"
#include "player/export/sinks.h"
#include "player/export/timing.h"
#include "player/export/webp_writer.h"
#include "player/os/output_file.h"

#include <type_traits>

namespace player {

namespace {

// When an animation that counts time in units of 1 / per_second shows what: frames at the job's
// rate, each the boundary the VGA's display shows at that moment; then the text screen for the
// job's hold time, its cursor blinking at the moments of text mode's refreshes.
class AnimationClock {
  public:
    AnimationClock(const ExportJob& job, int per_second) : job_(&job), per_second_(per_second) {}

    // How long boundary `number` shows: 0 when it falls between two frames at this rate.
    int64_t shown_for(int number) const {
        const FrameTiming& timing = job_->timing;
        const int64_t index = number - job_->frames.first;
        return moment(timing.first_frame_showing(index + 1)) -
               moment(timing.first_frame_showing(index));
    }

    struct Blink {
        bool lit;
        int64_t duration;
    };
    // From one blink of the cursor to the next, filling the hold.
    std::vector<Blink> text_blinks() const {
        const int64_t hold = hold_units(job_->hold_seconds, per_second_);
        std::vector<Blink> blinks;
        int64_t shown_until = 0;
        for (int64_t refresh = 0; shown_until < hold; refresh = next_blink(refresh)) {
            const int64_t until =
                std::min(hold, moment_at(job_->timing.text, next_blink(refresh), per_second_));
            blinks.push_back({cursor_lit(refresh), until - shown_until});
            shown_until = until;
        }
        return blinks;
    }

  private:
    int64_t moment(int64_t frame) const {
        return moment_at(Rate{job_->timing.fps, 1}, frame, per_second_);
    }

    const ExportJob* job_;
    int per_second_;
};

// An animated picture: a GIF, its delays in centiseconds, or a WebP, its durations in
// milliseconds.
template <class Writer> class AnimationSink final : public FrameSink {
  public:
    AnimationSink(const ExportJob& job, int per_second)
        : job_(&job), clock_(job, per_second), output_(job.target, job.existing),
          writer_(output_, job.size, job.loop), canvas_(job.size, job.crt) {}

    void boundary(const vga::Machine& machine, const vga::FrameInfo& frame) override {
        const int64_t duration = clock_.shown_for(frame.number);
        if (duration == 0) return;
        const IndexedPicture picture = graphics_picture(machine);
        add(canvas_.draw(picture, job_->layout.graphics), duration, *picture.palette);
    }

    void end(const vga::Machine& machine) override {
        if (!job_->text_screen) return;
        // The text screen as the blinking cursor shows it, lit and dark.
        const IndexedImage lit_screen = job_->text->paint(machine, true);
        const RgbImage lit = canvas_.draw(lit_screen.view(), job_->layout.text);
        const RgbImage& dark =
            canvas_.draw(job_->text->paint(machine, false).view(), job_->layout.text);
        for (const AnimationClock::Blink& blink : clock_.text_blinks())
            add(blink.lit ? lit : dark, blink.duration, lit_screen.palette);
    }

    void finish() override {
        writer_.finish();
        output_.commit();
    }

  private:
    void add(const RgbImage& frame, int64_t duration, const vga::Palette& palette) {
        // A GIF's colour table comes from the palette its first frame was drawn from.
        if constexpr (std::is_same_v<Writer, GifWriter>)
            writer_.add(frame, static_cast<int>(duration), palette_colours(palette));
        else
            writer_.add(frame, static_cast<int>(duration));
    }

    const ExportJob* job_;
    AnimationClock clock_;
    OutputFile output_;
    Writer writer_;
    FrameCanvas canvas_;
};

} // namespace

std::unique_ptr<FrameSink> make_gif_sink(const ExportJob& job) {
    return std::make_unique<AnimationSink<GifWriter>>(job, 100);
}

std::unique_ptr<FrameSink> make_webp_sink(const ExportJob& job) {
    return std::make_unique<AnimationSink<WebpWriter>>(job, 1000);
}

} // namespace player
