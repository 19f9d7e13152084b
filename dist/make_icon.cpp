// Makes a program's icon from its own picture: boundary BOUNDARY, the centred square of the
// picture as a 4:3 monitor shows it, averaged down (or spread up) to SIZE x SIZE pixels, as PNG.
//   make_icon intro|burn BOUNDARY SIZE OUTPUT
#include "display/machine.h"
#include "player/picture/layout.h"
#include "player/picture/png_file.h"
#include "player/session/playback.h"

#include <array>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Share {
    int source = 0;
    double weight = 0;
};

// The source pixels each of `size` destination pixels covers when `source_size` pixels starting
// at `first` are spread over them, with the fraction of the destination pixel each covers.
std::vector<std::vector<Share>> coverage(int first, int source_size, int size) {
    std::vector<std::vector<Share>> shares(static_cast<std::size_t>(size));
    const double step = static_cast<double>(source_size) / size;
    for (int d = 0; d < size; ++d) {
        const double begin = d * step;
        const double end = begin + step;
        for (int s = static_cast<int>(std::floor(begin)); s < end && s < source_size; ++s) {
            const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
            if (covered > 0)
                shares[static_cast<std::size_t>(d)].push_back({first + s, covered / step});
        }
    }
    return shares;
}

player::RgbImage icon(const player::IndexedPicture& picture, int size) {
    // The square a 4:3 monitor shows in the middle of the picture, in picture pixels.
    const player::Size shown = player::shown_size(picture.width, true);
    const player::Rect square = player::fit_centred({1, 1}, shown);
    const int rows = square.height * picture.height / shown.height;
    const auto columns_covered = coverage(square.x, square.width, size);
    const auto rows_covered = coverage(square.y * picture.height / shown.height, rows, size);
    const std::array<player::Rgb, 256> colours = player::palette_colours(*picture.palette);

    player::RgbImage image = player::RgbImage::black({size, size});
    uint8_t* out = image.pixels.data();
    for (const auto& row_shares : rows_covered) {
        for (const auto& column_shares : columns_covered) {
            std::array<double, 3> sum{};
            for (const Share& row : row_shares) {
                for (const Share& column : column_shares) {
                    const auto index =
                        static_cast<std::size_t>(row.source * picture.width + column.source);
                    const player::Rgb& colour = colours[picture.indices[index]];
                    for (std::size_t c = 0; c < 3; ++c)
                        sum[c] += row.weight * column.weight * colour[c];
                }
            }
            for (const double channel : sum)
                *out++ = static_cast<uint8_t>(std::lround(std::min(channel, 255.0)));
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() != 4 || (arguments[0] != "intro" && arguments[0] != "burn")) {
        std::cerr << "usage: make_icon intro|burn BOUNDARY SIZE OUTPUT\n";
        return 2;
    }
    try {
        const player::Demo& demo = arguments[0] == "intro" ? player::intro_demo : player::burn_demo;
        const int boundary = std::stoi(arguments[1]);
        const int size = std::stoi(arguments[2]);
        player::Playback playback(demo);
        if (boundary < 1 || playback.seek(boundary)->number != boundary || size < 1)
            throw std::invalid_argument("no such boundary or size");
        const std::vector<uint8_t> png =
            player::encode_png(icon(player::graphics_picture(playback.machine()), size));
        std::ofstream file(arguments[3], std::ios::binary);
        file.write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
        if (!file.flush()) throw std::runtime_error("cannot write " + arguments[3]);
    } catch (const std::exception& error) {
        std::cerr << "make_icon: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
