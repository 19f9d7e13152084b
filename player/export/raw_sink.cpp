/*
 * Writes boundaries as bare RGB pixels, one frame after another. Each boundary() scales into the
 * same frame buffer and writes it out before the next call reuses it; finish() then commits the
 * output.
 */
#include "player/export/sinks.h"
#include "player/os/output_file.h"
#include "player/picture/scale.h"

namespace player {

namespace {

// 8-bit RGB frames, one per boundary, filling the job's size; no text screen.
class RawSink final : public FrameSink {
  public:
    explicit RawSink(const ExportJob& job)
        : output_(job.target, job.existing), frame_(RgbImage::black(job.size)) {}

    void boundary(const vga::Machine& machine, const vga::FrameInfo&) override {
        const IndexedPicture picture = graphics_picture(machine);
        // Colours are looked up per boundary, since each picture brings its own palette.
        scale_nearest(picture, palette_colours(*picture.palette), pixel_area(frame_));
        output_.write(frame_.pixels);
    }
    void end(const vga::Machine&) override {}
    void finish() override { output_.commit(); }

  private:
    OutputFile output_;
    RgbImage frame_;
};

} // namespace

std::unique_ptr<FrameSink> make_raw_sink(const ExportJob& job) {
    return std::make_unique<RawSink>(job);
}

} // namespace player
