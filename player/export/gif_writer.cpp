#include "player/export/gif_writer.h"

#include <algorithm>
#include <gif_lib.h>

namespace player {

namespace {

constexpr int max_delay_centiseconds = 65535;
constexpr int max_colours = 256;
// Every colour leaving the machine is an 8-bit expansion of three 6-bit intensities.
constexpr int colour_keys = 1 << 18;

uint32_t colour_key(const uint8_t* rgb) {
    return uint32_t{rgb[0]} >> 2 << 12 | uint32_t{rgb[1]} >> 2 << 6 | uint32_t{rgb[2]} >> 2;
}

// The smallest rectangle holding every pixel that differs between two frames of one size.
Rect changed_rect(const RgbImage& before, const RgbImage& after) {
    int left = after.width, right = -1, top = after.height, bottom = -1;
    const auto row_bytes = 3 * static_cast<std::size_t>(after.width);
    for (int y = 0; y < after.height; ++y) {
        const uint8_t* a = before.pixels.data() + static_cast<std::size_t>(y) * row_bytes;
        const uint8_t* b = after.pixels.data() + static_cast<std::size_t>(y) * row_bytes;
        if (std::equal(a, a + row_bytes, b)) continue;
        top = std::min(top, y);
        bottom = y;
        int x = 0;
        while (x < left && std::equal(a + 3 * x, a + 3 * x + 3, b + 3 * x)) ++x;
        left = std::min(left, x);
        x = after.width - 1;
        while (x > right && std::equal(a + 3 * x, a + 3 * x + 3, b + 3 * x)) --x;
        right = std::max(right, x);
    }
    if (bottom < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

uint8_t nearest_colour(const std::vector<std::array<uint8_t, 3>>& colours, const uint8_t* rgb) {
    std::size_t best = 0;
    int best_distance = INT32_MAX;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        int distance = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const int difference = colours[i][c] - rgb[c];
            distance += difference * difference;
        }
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

} // namespace

int GifWriter::write_to_output(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* sink = static_cast<Sink*>(gif->UserData);
    if (sink->failure) return 0;
    try {
        sink->output->write({bytes, static_cast<std::size_t>(length)});
        return length;
    } catch (...) {
        sink->failure = std::current_exception();
        return 0;
    }
}

GifWriter::GifWriter(const OutputFile& output, Size size, bool loop)
    : sink_{&output, nullptr}, size_(size), colour_stamp_(colour_keys), colour_index_(colour_keys) {
    int error = 0;
    gif_ = EGifOpen(&sink_, write_to_output, &error);
    if (gif_ == nullptr) throw Failure(std::string("cannot start a GIF: ") + GifErrorString(error));
    EGifSetGifVersion(gif_, true);
    try {
        check(EGifPutScreenDesc(gif_, size.width, size.height, 8, 0, nullptr));
        if (loop) put_loop();
    } catch (...) {
        abandon(); // no destructor runs for a constructor that throws
        throw;
    }
}

GifWriter::~GifWriter() {
    abandon();
}

void GifWriter::abandon() {
    if (gif_ == nullptr) return;
    if (!sink_.failure) sink_.failure = std::make_exception_ptr(Failure("abandoned"));
    int error = 0;
    EGifCloseFile(gif_, &error);
    gif_ = nullptr;
}

void GifWriter::check(int result) {
    if (sink_.failure) std::rethrow_exception(sink_.failure);
    if (result == GIF_ERROR)
        throw Failure(std::string("cannot encode the GIF: ") + GifErrorString(gif_->Error));
}

void GifWriter::add(const RgbImage& frame, int delay_centiseconds) {
    if (delay_centiseconds <= 0) return;
    if (!pending_) {
        canvas_ = frame;
        image_ = image_of(frame, {0, 0, size_.width, size_.height});
        image_.delay_centiseconds = delay_centiseconds;
        pending_ = true;
        return;
    }
    const Rect rect = changed_rect(canvas_, frame);
    if (rect.width == 0) {
        if (image_.delay_centiseconds + delay_centiseconds <= max_delay_centiseconds) {
            image_.delay_centiseconds += delay_centiseconds;
            return;
        }
        put(image_);
        image_ = image_of(frame, {0, 0, 1, 1});
    } else {
        put(image_);
        canvas_ = frame;
        image_ = image_of(frame, rect);
    }
    image_.delay_centiseconds = delay_centiseconds;
}

void GifWriter::finish() {
    if (pending_) put(image_);
    pending_ = false;
    int error = 0;
    const int result = EGifCloseFile(gif_, &error);
    gif_ = nullptr;
    if (sink_.failure) std::rethrow_exception(sink_.failure);
    if (result == GIF_ERROR)
        throw Failure(std::string("cannot encode the GIF: ") + GifErrorString(error));
}

GifWriter::Image GifWriter::image_of(const RgbImage& frame, const Rect& rect) {
    Image image{rect, {}, {}, 0};
    image.indices.reserve(static_cast<std::size_t>(rect.width) *
                          static_cast<std::size_t>(rect.height));
    ++stamp_;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        const uint8_t* rgb = frame.pixels.data() + 3 * (static_cast<std::size_t>(y) *
                                                            static_cast<std::size_t>(frame.width) +
                                                        static_cast<std::size_t>(rect.x));
        for (int x = 0; x < rect.width; ++x, rgb += 3) {
            const uint32_t key = colour_key(rgb);
            if (colour_stamp_[key] != stamp_) {
                colour_stamp_[key] = stamp_;
                if (image.colours.size() < max_colours) {
                    colour_index_[key] = static_cast<uint8_t>(image.colours.size());
                    image.colours.push_back({rgb[0], rgb[1], rgb[2]});
                } else {
                    // Only a frame with black borders around 256 other colours gets here: the
                    // border takes the nearest colour the picture has.
                    colour_index_[key] = nearest_colour(image.colours, rgb);
                }
            }
            image.indices.push_back(colour_index_[key]);
        }
    }
    return image;
}

void GifWriter::put_loop() {
    // Browsers read it before the first image: sub-block 1 holds the loop count, 0 for ever.
    static constexpr std::array<GifByteType, 11> netscape = {'N', 'E', 'T', 'S', 'C', 'A',
                                                             'P', 'E', '2', '.', '0'};
    static constexpr std::array<GifByteType, 3> for_ever = {1, 0, 0};
    check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
    check(EGifPutExtensionBlock(gif_, static_cast<int>(netscape.size()), netscape.data()));
    check(EGifPutExtensionBlock(gif_, static_cast<int>(for_ever.size()), for_ever.data()));
    check(EGifPutExtensionTrailer(gif_));
}

void GifWriter::put(const Image& image) {
    const GraphicsControlBlock control{DISPOSE_DO_NOT, false, image.delay_centiseconds,
                                       NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    const auto length = EGifGCBToExtension(&control, extension);
    check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));

    int table_size = 2;
    while (table_size < static_cast<int>(image.colours.size())) table_size *= 2;
    std::vector<GifColorType> table(static_cast<std::size_t>(table_size));
    for (std::size_t i = 0; i < image.colours.size(); ++i)
        table[i] = {image.colours[i][0], image.colours[i][1], image.colours[i][2]};
    ColorMapObject* map = GifMakeMapObject(table_size, table.data());
    if (map == nullptr) throw Failure("out of memory");
    const int described = EGifPutImageDesc(gif_, image.rect.x, image.rect.y, image.rect.width,
                                           image.rect.height, false, map);
    GifFreeMapObject(map);
    check(described);
    auto* row = const_cast<GifPixelType*>(image.indices.data());
    for (int y = 0; y < image.rect.height; ++y, row += image.rect.width)
        check(EGifPutLine(gif_, row, image.rect.width));
}

} // namespace player
