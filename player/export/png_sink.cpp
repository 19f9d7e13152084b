#include "player/export/frame_canvas.h"
#include "player/export/sinks.h"
#include "player/os/file_sequence.h"
#include "player/os/in_order.h"
#include "player/os/output_file.h"
#include "player/picture/png_file.h"
#include "player/picture/scale.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace player {

namespace {

const std::string& existing_folder(const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0)
        throw Failure("cannot write to the folder '" + folder + "': " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        throw Failure("cannot write to '" + folder + "': it is not a folder");
    return folder;
}

// The job's PNG files of pictures: each boundary as an indexed PNG with the palette of its
// moment, scaled by nearest neighbour so that the indices stay indices, the text screen in the
// sixteen text colours at its own size; with --crt each fills the job's size as the monitor
// showed it, in RGB. Each is tagged with the shape its pixels have on the monitor (or square
// with --no-aspect), so that viewers that read it show the picture at 4:3.
class PngPainter {
  public:
    explicit PngPainter(const ExportJob& job)
        : job_(&job), scaled_{job.size.width,
                              job.size.height,
                              std::vector<uint8_t>(job.crt ? 0 : area(job.size)),
                              {}} {
        if (job.crt) crt_.emplace(job.size, true);
    }

    std::vector<uint8_t> graphics(const IndexedPicture& picture) {
        if (crt_) return monitor(picture);
        const IndexedPicture scaled =
            job_->size == Size{picture.width, picture.height} ? picture : scaled_picture(picture);
        return encode_png(scaled, PngEffort::smallest, shape_of(job_->size));
    }

    std::vector<uint8_t> text(const IndexedImage& text) {
        if (crt_) return monitor(text.view());
        return encode_png(text.view(), PngEffort::smallest, shape_of({text.width, text.height}));
    }

    // Each worker's scaled picture, and two files' bytes at most that size.
    static std::size_t bytes_per_worker(const ExportJob& job) { return 3 * area(job.size); }

  private:
    static std::size_t area(Size size) {
        return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    }

    Size shape_of(Size size) const { return pixel_shape(size, job_->aspect); }

    IndexedPicture scaled_picture(const IndexedPicture& picture) {
        scale_nearest(picture, index_colours(),
                      PixelArea<uint8_t>{scaled_.indices.data(), scaled_.width, scaled_.width,
                                         scaled_.height});
        scaled_.palette = *picture.palette;
        return scaled_.view();
    }

    std::vector<uint8_t> monitor(const IndexedPicture& picture) {
        return encode_png(crt_->draw(picture, {0, 0, job_->size.width, job_->size.height}),
                          shape_of(job_->size));
    }

    const ExportJob* job_;
    IndexedImage scaled_;
    std::optional<FrameCanvas> crt_;
};

// One PNG on its way to the folder.
struct PngFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// One PNG per boundary, and the text screen beside them. The pictures are encoded on every core
// and written in order; the files replace the earlier ones of the same names as a set.
class PngSetSink final : public FrameSink {
  public:
    PngSetSink(const ExportJob& job, ExportOutcome& outcome)
        : job_(&job), outcome_(&outcome),
          files_(
              existing_folder(job.pattern.folder()),
              [&job](std::string_view name) { return job.pattern.names(name); }, job.existing),
          painters_(static_cast<std::size_t>(workers_for(PngPainter::bytes_per_worker(job))),
                    PngPainter(job)),
          pngs_(static_cast<int>(painters_.size()), std::vector<PngFile>(2 * painters_.size()),
                [this](PngFile& png) { files_.write(png.name, png.bytes); }) {}

    void boundary(const vga::Machine& machine, const vga::FrameInfo& frame) override {
        IndexedImage picture;
        picture.assign(graphics_picture(machine));
        pngs_.add([this, picture = std::move(picture),
                   name = base_name(job_->pattern.name(frame.number))](PngFile& png, int worker) {
            png.name = name;
            png.bytes = painters_[static_cast<std::size_t>(worker)].graphics(picture.view());
        });
    }

    void end(const vga::Machine& machine) override {
        pngs_.drain();
        if (!job_->text_screen) return;
        files_.write(base_name(job_->pattern.text_name()),
                     painters_.front().text(job_->text->paint(machine, true)));
    }

    void finish() override {
        pngs_.drain();
        files_.commit();
        outcome_->removed_files = files_.removed();
    }

  private:
    const ExportJob* job_;
    ExportOutcome* outcome_;
    FileSequence files_;
    std::vector<PngPainter> painters_; // one per worker
    InOrder<PngFile> pngs_;            // last: its workers use what is above
};

// One boundary, or the text screen, in one file.
class PngFileSink final : public FrameSink {
  public:
    explicit PngFileSink(const ExportJob& job)
        : job_(&job), output_(job.target, job.existing), painter_(job) {}

    void boundary(const vga::Machine& machine, const vga::FrameInfo&) override {
        output_.write(painter_.graphics(graphics_picture(machine)));
    }
    void end(const vga::Machine& machine) override {
        if (job_->text_screen) output_.write(painter_.text(job_->text->paint(machine, true)));
    }
    void finish() override { output_.commit(); }

  private:
    const ExportJob* job_;
    OutputFile output_;
    PngPainter painter_;
};

} // namespace

std::unique_ptr<FrameSink> make_png_sink(const ExportJob& job, ExportOutcome& outcome) {
    if (job.one_picture) return std::make_unique<PngFileSink>(job);
    return std::make_unique<PngSetSink>(job, outcome);
}

} // namespace player
