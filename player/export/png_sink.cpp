#include "player/export/png_file.h"
#include "player/export/sinks.h"
#include "player/os/output_file.h"
#include "player/session/scale.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace player {

namespace {

// Where the numbered files go: the pattern as given, or NNNN.png inside the folder.
NumberPattern file_pattern(const std::string& target) {
    if (auto pattern = parse_number_pattern(target)) return *pattern;
    std::string folder = target;
    if (!folder.ends_with('/')) folder += '/';
    return {folder, 4, ".png"};
}

void require_folder(const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0)
        throw Failure("cannot write to the folder '" + folder + "': " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        throw Failure("cannot write to '" + folder + "': it is not a folder");
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    OutputFile output(path);
    output.write(bytes);
    output.commit();
}

// One indexed PNG per boundary with the palette of its moment, scaled by nearest neighbour so
// that the indices stay indices; the text screen in the sixteen text colours beside them.
class PngSink final : public FrameSink {
  public:
    explicit PngSink(const ExportJob& job)
        : job_(&job),
          pattern_(file_pattern(job.target)), scaled_{
                                                  job.size.width, job.size.height,
                                                  std::vector<uint8_t>(
                                                      static_cast<std::size_t>(job.size.width) *
                                                      static_cast<std::size_t>(job.size.height))} {
        require_folder(pattern_.folder());
    }

    void boundary(const vga::Machine& machine, const vga::FrameInfo& frame) override {
        IndexedPicture picture = graphics_picture(machine);
        if (job_->size.width != picture.width || job_->size.height != picture.height) {
            scale_nearest(picture, index_colours(),
                          PixelArea<uint8_t>{scaled_.indices.data(), scaled_.width, scaled_.width,
                                             scaled_.height});
            picture.width = scaled_.width;
            picture.height = scaled_.height;
            picture.indices = scaled_.indices;
        }
        write_file(pattern_.name(frame.number), encode_png(picture));
    }

    void end(const vga::Machine& machine) override {
        if (job_->text_screen)
            write_file(pattern_.folder() + "/text.png",
                       encode_png(job_->text->paint(machine, true).view()));
    }

    void finish() override {}

  private:
    const ExportJob* job_;
    NumberPattern pattern_;
    IndexedImage scaled_;
};

} // namespace

std::unique_ptr<FrameSink> make_png_sink(const ExportJob& job) {
    return std::make_unique<PngSink>(job);
}

} // namespace player
