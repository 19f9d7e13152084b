#pragma once

#include "player/os/output_file.h"
#include "player/picture/layout.h"
#include "player/picture/picture.h"

#include <array>
#include <cstdint>
#include <exception>
#include <vector>

struct GifFileType;

namespace player {

// An animated GIF, each image with its own colour table so every colour is exact, storing only
// the rectangle that changed ("do not dispose"). A frame identical to the one before lengthens
// that one's delay instead of adding an image. It plays once, or with `loop` for ever (the
// NETSCAPE2.0 application extension with a loop count of 0).
class GifWriter {
  public:
    GifWriter(const OutputFile& output, Size size, bool loop);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    void add(const RgbImage& frame, int delay_centiseconds);
    // Writes the last image and the trailer.
    void finish();

  private:
    struct Image {
        Rect rect;
        std::vector<uint8_t> indices;
        std::vector<std::array<uint8_t, 3>> colours;
        int delay_centiseconds = 0;
    };

    Image image_of(const RgbImage& frame, const Rect& rect);
    void put(const Image& image);
    void put_loop();
    void check(int result);
    // Frees giflib's state without writing more.
    void abandon();
    static int write_to_output(GifFileType* gif, const uint8_t* bytes, int length);

    // What giflib's write callback reaches: the file, and the first failure writing to it.
    struct Sink {
        const OutputFile* output;
        std::exception_ptr failure;
    };

    Sink sink_;
    Size size_;
    GifFileType* gif_ = nullptr;
    RgbImage canvas_;
    bool pending_ = false;
    Image image_;
    std::vector<uint32_t> colour_stamp_; // which frame last used each 6-bit colour
    std::vector<uint8_t> colour_index_;
    uint32_t stamp_ = 0;
};

} // namespace player
