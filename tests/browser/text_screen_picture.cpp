// Writes the text screen a program leaves as the window paints it, the cursor lit or dark, to
// standard output as a binary PPM (720 x 400), or its characters as 25 lines of UTF-8, for the
// browser test to hold the page against:
//
//   text_screen_picture intro|burn lit|dark > text.ppm
//   text_screen_picture intro|burn text > text.txt
#include "player/session/demo.h"
#include "player/session/playback.h"
#include "player/text/font_file.h"
#include "player/text/text_output.h"
#include "player/text/text_picture.h"
#include "tests/support/pictures.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    const std::string_view name = argc == 3 ? argv[1] : "";
    const std::string_view cursor = argc == 3 ? argv[2] : "";
    const player::Demo* demo = name == "intro"  ? &player::intro_demo
                               : name == "burn" ? &player::burn_demo
                                                : nullptr;
    if (demo == nullptr || (cursor != "lit" && cursor != "dark" && cursor != "text")) {
        std::fputs("usage: text_screen_picture intro|burn lit|dark|text\n", stderr);
        return 2;
    }
    player::Playback playback(*demo);
    playback.run_to_end();
    if (cursor == "text") {
        for (int row = 0; row < vga::text_rows; ++row)
            std::printf("%s\n", player::text_row(playback.machine(), row).c_str());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const player::TextPainter painter(player::load_psf_font(player::default_font_path()));
    const player::RgbImage image =
        test_support::rgb_of(painter.paint(playback.machine(), cursor == "lit").view());
    std::printf("P6\n%d %d\n255\n", image.width, image.height);
    const bool written =
        std::fwrite(image.pixels.data(), 1, image.pixels.size(), stdout) == image.pixels.size();
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}
