#pragma once

#include "player/export/frame_changes.h"
#include "player/os/in_order.h"
#include "player/os/output_file.h"
#include "player/picture/layout.h"
#include "player/picture/picture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace player {

// An animated GIF in which every colour is exact, as small as its images can be made: each image
// holds only the rectangle that changed, drawn over the image before ("do not dispose"), either
// whole or, where it draws many colours, with the pixels that stayed the same left transparent; it
// takes its colours from the file's colour table where they are all there at no larger a code size,
// else from a table of its own. A frame identical to the one before lengthens that one's delay
// instead of adding an image. It plays once, or with `loop` for ever (the NETSCAPE2.0 application
// extension with a loop count of 0). Images are encoded on every core and written in order.
class GifWriter {
  public:
    GifWriter(const OutputFile& output, Size size, bool loop);
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // `palette`: the colours the frame was drawn from. The first frame's become the file's
    // colour table, which later images share where their colours are in it.
    void add(const RgbImage& frame, int delay_centiseconds, const std::array<Rgb, 256>& palette);
    // Writes the last images and the trailer.
    void finish();

    // An image as the file holds it, after its graphic control extension.
    struct Image {
        std::optional<uint8_t> transparent; // the index that leaves a pixel as it was
        std::vector<uint8_t> bytes;         // image descriptor, colour table and LZW data
    };
    // A table of up to 256 colours and where each stands.
    struct ColourTable {
        std::vector<Rgb> colours;
        std::vector<int16_t> index_of; // by 18-bit colour key; -1 where absent

        int bits() const;
    };

  private:
    // A worker's own lookup from colours to the indices of the image it encodes.
    struct Lookup {
        std::vector<uint32_t> stamp; // by 18-bit colour key: the variant that last saw it
        std::vector<uint8_t> index;
        uint32_t current = 0;
    };
    struct Plan;

    // On a worker: the image of a change, whole or with the pixels that stayed the same left
    // transparent.
    Image encode(const FrameChange& change, Lookup& lookup) const;
    std::optional<Plan> plan(const FrameChange& change, const std::vector<uint32_t>& keys,
                             const std::vector<uint8_t>& same, bool keep_unchanged,
                             Lookup& lookup) const;
    Image encode(const FrameChange& change, const std::vector<uint32_t>& keys,
                 const std::vector<uint8_t>& same, const Plan& plan, Lookup& lookup) const;
    void start(const std::array<Rgb, 256>& palette);
    void put(const Image& image, int delay_centiseconds);
    void flush();

    const OutputFile* output_;
    Size size_;
    bool loop_;
    bool started_ = false;
    FrameChanges changes_;
    ColourTable global_;          // read by the workers once the file has begun
    std::vector<Lookup> lookups_; // one a worker
    std::vector<uint8_t> buffered_;
    std::unique_ptr<InOrder<Image>> images_; // last: its workers read what is above
};

} // namespace player
