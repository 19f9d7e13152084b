// Any byte string given as a font, plain or gzipped, ends in a Font or a FontError.
#include "player/text/font_file.h"
#include "player/text/text_picture.h"

#include <cstdlib>
#include <set>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void check_font(const player::Font& font) {
    check(font.glyph_count >= 256 && font.width > 0 && font.height > 0);
    check(font.bitmap.size() == static_cast<std::size_t>(font.glyph_count) *
                                    static_cast<std::size_t>(font.height) *
                                    static_cast<std::size_t>(font.row_bytes));
}

// Every character code in many colours, drawn with whatever glyph size the font has.
void draw_text_screen(const player::Font& font) {
    vga::Machine machine;
    for (int row = 0; row < vga::text_rows; ++row) {
        for (int column = 0; column < vga::text_columns; ++column) {
            const int cell = row * vga::text_columns + column;
            machine.text_character(row, column) = static_cast<uint8_t>(cell);
            machine.text_attribute(row, column) = static_cast<uint8_t>(cell * 37);
        }
    }
    const player::IndexedImage image = player::TextPainter(font).paint(machine, true);
    check(image.indices.size() ==
          std::size_t{player::text_picture_width} * std::size_t{player::text_picture_height});
}

// The loader reads paths, so each input also goes through an in-memory file.
struct InputFile {
    int fd = memfd_create("fuzz_font", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);

    void write(const uint8_t* data, std::size_t size) const {
        check(fd >= 0 && ftruncate(fd, 0) == 0);
        check(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    try {
        const player::Font font = player::parse_psf({data, size});
        check_font(font);
        // Drawing depends on the glyph size only, and is slow under the sanitizers.
        static std::set<std::pair<int, int>> drawn_sizes;
        if (drawn_sizes.insert({font.width, font.height}).second) draw_text_screen(font);
    } catch (const player::FontError& error) {
        check(error.what()[0] != '\0');
    }
    static const InputFile file;
    file.write(data, size);
    try {
        check_font(player::load_psf_font(file.path));
    } catch (const player::FontError& error) {
        check(std::string(error.what()).find(file.path) != std::string::npos);
    }
    return 0;
}
