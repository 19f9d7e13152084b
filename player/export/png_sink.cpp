#include "player/export/png_file.h"
#include "player/export/sinks.h"
#include "player/os/file_sequence.h"
#include "player/os/in_order.h"
#include "player/os/output_file.h"
#include "player/session/scale.h"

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
// of the same names as a set.
class PngSink final : public FrameSink {
  public:
    explicit PngSink(const ExportJob& job)
        : job_(&job), files_(existing_folder(job.pattern.folder()),
                             [&job](std::string_view name) { return job.pattern.names(name); }),
          scaled_(workers(job), IndexedImage{job.size.width,
                                             job.size.height,
                                             std::vector<uint8_t>(picture_bytes(job)),
                                             {}}),
          pngs_(static_cast<int>(scaled_.size()), std::vector<PngFile>(2 * scaled_.size()),
                [this](PngFile& png) { files_.write(png.name, png.bytes); }) {}

    void boundary(const vga::Machine& machine, const vga::FrameInfo& frame) override {
        IndexedImage picture;
        picture.assign(graphics_picture(machine));
        pngs_.add([this, picture = std::move(picture),
                   name = base_name(job_->pattern.name(frame.number))](PngFile& png, int worker) {
            png.name = name;
            png.bytes = encode_png(scaled(picture, scaled_[static_cast<std::size_t>(worker)]));
        });
    }

    void end(const vga::Machine& machine) override {
        pngs_.drain();
        if (job_->text_screen)
            files_.write(base_name(job_->pattern.text_name()),
                         encode_png(job_->text->paint(machine, true).view()));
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

    const ExportJob* job_;
    FileSequence files_;
    std::vector<IndexedImage> scaled_; // one per worker
    InOrder<PngFile> pngs_;            // last: its workers use what is above
};

} // namespace

std::unique_ptr<FrameSink> make_png_sink(const ExportJob& job) {
    return std::make_unique<PngSink>(job);
}

} // namespace player
