#pragma once

#include "player/export/frame_changes.h"
#include "player/os/in_order.h"
#include "player/os/output_file.h"
#include "player/picture/layout.h"
#include "player/picture/picture.h"

#include <cstdint>
#include <memory>
#include <vector>

struct WebPMux;

namespace player {

// A lossless animated WebP (libwebp's encoder and muxer), every colour exact: each image holds
// only the rectangle that changed (from an even corner, as the format places images), drawn over
// the image before. A frame identical to the one before lengthens that one's duration. It plays
// once, or with `loop` for ever. Images are encoded on every core; the file is assembled in
// memory, as its header holds its length, and written by finish().
class WebpWriter {
  public:
    // The largest width and height the format holds.
    static constexpr int max_side = 16383;

    WebpWriter(const OutputFile& output, Size size, bool loop);
    WebpWriter(const WebpWriter&) = delete;
    WebpWriter& operator=(const WebpWriter&) = delete;

    void add(const RgbImage& frame, int duration_ms);
    void finish();

    // An image as the file holds it: a still lossless WebP placed at `rect`.
    struct Image {
        Rect rect;
        std::vector<uint8_t> bytes;
    };

  private:
    void put(const Image& image, int duration_ms);

    const OutputFile* output_;
    bool loop_;
    FrameChanges changes_;
    std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux_;
    std::unique_ptr<InOrder<Image>> images_; // last: its workers read what is above
};

} // namespace player
