// Writes a boundary or the text screen through the monitor's model (the CPU reference) at
// WIDTH x HEIGHT, to standard output as a binary PPM, for the browser test to hold the page's
// shader against:
//
//   crt_picture intro|burn N|lit|dark WIDTH HEIGHT > picture.ppm
//
// lit and dark are the text screen at the end with its cursor lit or dark.
#include "player/picture/crt.h"
#include "player/session/demo.h"
#include "player/session/playback.h"
#include "player/text/font_file.h"
#include "player/text/text_picture.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

int number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() ? value : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view name = argc == 5 ? argv[1] : "";
    const std::string_view which = argc == 5 ? argv[2] : "";
    const int width = argc == 5 ? number(argv[3]) : 0;
    const int height = argc == 5 ? number(argv[4]) : 0;
    const player::Demo* demo = name == "intro"  ? &player::intro_demo
                               : name == "burn" ? &player::burn_demo
                                                : nullptr;
    const bool text = which == "lit" || which == "dark";
    const int boundary = text ? 0 : number(which);
    if (demo == nullptr || (!text && (boundary < 1 || boundary > demo->boundary_count)) ||
        width < 1 || height < 1) {
        std::fputs("usage: crt_picture intro|burn N|lit|dark WIDTH HEIGHT\n", stderr);
        return 2;
    }
    player::Playback playback(*demo);
    player::IndexedImage text_screen;
    player::IndexedPicture picture;
    if (text) {
        playback.run_to_end();
        const player::TextPainter painter(player::load_psf_font(player::default_font_path()));
        text_screen = painter.paint(playback.machine(), which == "lit");
        picture = text_screen.view();
    } else {
        playback.seek(boundary);
        picture = player::graphics_picture(playback.machine());
    }
    player::RgbImage image = player::RgbImage::black({width, height});
    player::CrtPainter painter;
    painter.draw(picture, player::pixel_area(image));
    std::printf("P6\n%d %d\n255\n", image.width, image.height);
    const bool written =
        std::fwrite(image.pixels.data(), 1, image.pixels.size(), stdout) == image.pixels.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}
