#include "player/export/png_file.h"
#include "player/export/sinks.h"
#include "player/os/output_file.h"
#include "player/text/text_picture.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace player {

namespace {

constexpr int standard_colour_count = 16;

// Where the numbered files go: the pattern as given, or NNNN.png inside the folder.
NumberPattern file_pattern(const std::string& target) {
    if (auto pattern = parse_number_pattern(target)) return *pattern;
    std::string folder = target;
    if (!folder.ends_with('/')) folder += '/';
    return {folder, 4, ".png"};
}

void require_folder(const std::string& folder) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0) {
        throw ExportError("cannot write to the folder '" + folder + "': " + std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode))
        throw ExportError("cannot write to '" + folder + "': it is not a folder");
}

// Encodes in memory, then writes through a temporary file renamed into place.
void write_png_file(const std::string& path, const IndexedImage& image) {
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* memory = open_memstream(&buffer, &length);
    if (memory == nullptr) throw ExportError(std::string("out of memory: ") + std::strerror(errno));
    const std::string error = write_png(memory, image);
    std::fclose(memory);
    const std::vector<uint8_t> bytes(buffer, buffer + length);
    std::free(buffer);
    if (!error.empty()) throw ExportError("cannot write '" + path + "': " + error);
    OutputFile output(path);
    output.write(bytes);
    output.commit();
}

// The visible palette indices, scaled by nearest neighbour so they stay indices.
std::vector<uint8_t> scaled_indices(const vga::Machine& machine, Size size) {
    std::vector<uint8_t> indices(static_cast<std::size_t>(size.width) *
                                 static_cast<std::size_t>(size.height));
    std::size_t at = 0;
    for (int y = 0; y < size.height; ++y) {
        const int64_t row = int64_t{y} * vga::screen_height / size.height;
        for (int x = 0; x < size.width; ++x) {
            const int64_t column = int64_t{x} * vga::screen_width / size.width;
            indices[at++] =
                machine.video_memory[static_cast<std::size_t>(row * vga::screen_width + column)];
        }
    }
    return indices;
}

// The text screen drawn in the sixteen text colours, stored as their indices.
void write_text_png(const std::string& path, const ExportJob& job, const vga::Machine& machine) {
    const RgbImage picture = text_picture(machine, *job.font, true);
    vga::Palette palette{};
    for (int i = 0; i < standard_colour_count; ++i)
        palette[static_cast<std::size_t>(i)] = vga::standard_colour(i);
    std::vector<uint8_t> indices(picture.pixels.size() / 3);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const Rgb rgb{picture.pixels[3 * i], picture.pixels[3 * i + 1], picture.pixels[3 * i + 2]};
        for (int colour = 0; colour < standard_colour_count; ++colour) {
            if (to_rgb(palette[static_cast<std::size_t>(colour)]) == rgb) {
                indices[i] = static_cast<uint8_t>(colour);
                break;
            }
        }
    }
    write_png_file(path, {picture.width, picture.height, indices, &palette});
}

} // namespace

void export_png_sequence(const ExportJob& job) {
    const NumberPattern pattern = file_pattern(job.target);
    require_folder(pattern.folder());
    Playback playback(*job.demo, chosen_code_path(*job.options));
    const vga::Machine& end =
        walk_boundaries(job, playback, [&](const vga::Machine& machine, int number) {
            const std::vector<uint8_t> indices = scaled_indices(machine, job.size);
            write_png_file(pattern.name(number),
                           {job.size.width, job.size.height, indices, &machine.palette});
        });
    if (job.text_screen) write_text_png(pattern.folder() + "/text.png", job, end);
}

} // namespace player
