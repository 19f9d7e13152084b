#include "player/export/frame_canvas.h"
#include "player/export/png_file.h"
#include "player/export/sinks.h"
#include "player/os/file_sequence.h"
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

// One indexed PNG per boundary with the palette of its moment, scaled by nearest neighbour so
// that the indices stay indices; the text screen in the sixteen text colours beside them. The
// files replace the earlier ones of the same names as a set. With --crt each fills its frame
// as the monitor showed it, in RGB.
class PngSink final : public FrameSink {
  public:
    explicit PngSink(const ExportJob& job)
        : job_(&job), files_(existing_folder(job.pattern.folder()),
                             [&job](std::string_view name) { return job.pattern.names(name); }),
          scaled_{job.size.width, job.size.height,
                  std::vector<uint8_t>(static_cast<std::size_t>(job.size.width) *
                                       static_cast<std::size_t>(job.size.height))},
          crt_canvas_(job.crt ? job.size : Size{}, true) {}

    void boundary(const vga::Machine& machine, const vga::FrameInfo& frame) override {
        IndexedPicture picture = graphics_picture(machine);
        if (job_->crt) {
            files_.write(base_name(job_->pattern.name(frame.number)),
                         encode_png(crt_canvas_.draw(picture, whole_frame())));
            return;
        }
        if (job_->size.width != picture.width || job_->size.height != picture.height) {
            scale_nearest(picture, index_colours(),
                          PixelArea<uint8_t>{scaled_.indices.data(), scaled_.width, scaled_.width,
                                             scaled_.height});
            picture.width = scaled_.width;
            picture.height = scaled_.height;
            picture.indices = scaled_.indices;
        }
        files_.write(base_name(job_->pattern.name(frame.number)), encode_png(picture));
    }

    void end(const vga::Machine& machine) override {
        if (!job_->text_screen) return;
        const IndexedImage text = job_->text->paint(machine, true);
        files_.write(base_name(job_->pattern.text_name()),
                     job_->crt ? encode_png(crt_canvas_.draw(text.view(), whole_frame()))
                               : encode_png(text.view()));
    }

    void finish() override { files_.commit(); }

  private:
    Rect whole_frame() const { return {0, 0, job_->size.width, job_->size.height}; }

    const ExportJob* job_;
    FileSequence files_;
    IndexedImage scaled_;
    FrameCanvas crt_canvas_;
};

} // namespace

std::unique_ptr<FrameSink> make_png_sink(const ExportJob& job) {
    return std::make_unique<PngSink>(job);
}

} // namespace player
