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

// One PNG on its way to the folder.
struct PngFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// One indexed PNG per boundary with the palette of its moment, scaled by nearest neighbour so
// that the indices stay indices; the text screen in the sixteen text colours beside them. The
// pictures are encoded on every core and written in order; the files replace the earlier ones
// of the same names as a set. With --crt each fills its frame as the monitor showed it, in RGB.
class PngSink final : public FrameSink {
  public:
    explicit PngSink(const ExportJob& job)
        : job_(&job), files_(existing_folder(job.pattern.folder()),
                             [&job](std::string_view name) { return job.pattern.names(name); }),
          scaled_(workers(job), IndexedImage{job.size.width,
                                             job.size.height,
                                             std::vector<uint8_t>(picture_bytes(job)),
                                             {}}),
          crt_canvases_(job.crt ? scaled_.size() : 0, FrameCanvas(job.size, true)),
          pngs_(static_cast<int>(scaled_.size()), std::vector<PngFile>(2 * scaled_.size()),
                [this](PngFile& png) { files_.write(png.name, png.bytes); }) {}

    void boundary(const vga::Machine& machine, const vga::FrameInfo& frame) override {
        IndexedImage picture;
        picture.assign(graphics_picture(machine));
        pngs_.add([this, picture = std::move(picture),
                   name = base_name(job_->pattern.name(frame.number))](PngFile& png, int worker) {
            png.name = name;
            const auto at = static_cast<std::size_t>(worker);
            png.bytes = job_->crt
                            ? encode_png(crt_canvases_[at].draw(picture.view(), whole_frame()))
                            : encode_png(scaled(picture, scaled_[at]));
        });
    }

    void end(const vga::Machine& machine) override {
        pngs_.drain();
        if (!job_->text_screen) return;
        const IndexedImage text = job_->text->paint(machine, true);
        files_.write(base_name(job_->pattern.text_name()),
                     job_->crt ? encode_png(crt_canvases_.front().draw(text.view(), whole_frame()))
                               : encode_png(text.view()));
    }

    void finish() override {
        pngs_.drain();
        files_.commit();
    }

  private:
    static std::size_t picture_bytes(const ExportJob& job) {
        return static_cast<std::size_t>(job.size.width) * static_cast<std::size_t>(job.size.height);
    }
    // Each worker's scaled picture, and two files' bytes at most that size.
    static std::size_t workers(const ExportJob& job) {
        return static_cast<std::size_t>(workers_for(3 * picture_bytes(job)));
    }

    // The picture at the job's size, in `buffer` when it is scaled.
    IndexedPicture scaled(const IndexedImage& picture, IndexedImage& buffer) const {
        if (job_->size.width == picture.width && job_->size.height == picture.height)
            return picture.view();
        scale_nearest(
            picture.view(), index_colours(),
            PixelArea<uint8_t>{buffer.indices.data(), buffer.width, buffer.width, buffer.height});
        buffer.palette = picture.palette;
        return buffer.view();
    }

    Rect whole_frame() const { return {0, 0, job_->size.width, job_->size.height}; }

    const ExportJob* job_;
    FileSequence files_;
    std::vector<IndexedImage> scaled_;      // one per worker
    std::vector<FrameCanvas> crt_canvases_; // one per worker, with --crt
    InOrder<PngFile> pngs_;                 // last: its workers use what is above
};

} // namespace

std::unique_ptr<FrameSink> make_png_sink(const ExportJob& job) {
    return std::make_unique<PngSink>(job);
}

} // namespace player
