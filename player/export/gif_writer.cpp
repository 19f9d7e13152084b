#include "player/export/gif_writer.h"

#include "player/os/worker_pool.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>

namespace player {

namespace {

constexpr int max_delay_centiseconds = 65535;
constexpr std::size_t max_colours = 256;
// Every colour leaving the machine is an 8-bit expansion of three 6-bit intensities.
constexpr std::size_t colour_keys = std::size_t{1} << 18;
constexpr std::size_t flush_bytes = std::size_t{1} << 20;

uint32_t colour_key(const uint8_t* rgb) {
    return uint32_t{rgb[0]} >> 2 << 12 | uint32_t{rgb[1]} >> 2 << 6 | uint32_t{rgb[2]} >> 2;
}

// The depth of a colour table holding `colours`: 2 to the bits entries, at least 2.
int bits_for(std::size_t colours) {
    int bits = 1;
    while ((std::size_t{1} << bits) < colours) ++bits;
    return bits;
}

// LZW codes start one bit wider than this, and a table's depth sets it (at least 2).
int code_size(int table_bits) {
    return std::max(2, table_bits);
}

void append_le16(std::vector<uint8_t>& bytes, int value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xff));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

uint8_t nearest_colour(const std::vector<Rgb>& colours, const uint8_t* rgb) {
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

int append_to_vector(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// The image as a GIF holds it: its descriptor, `table` (none: it takes the file's, of
// `file_table_bits`) and its indices in LZW's blocks, as giflib encodes them. giflib writes a
// whole file; the image is what lies between the screen descriptor (and its table) and the
// trailer.
std::vector<uint8_t> lzw_image(Size screen, Rect rect, const std::vector<Rgb>* table,
                               int file_table_bits, std::vector<uint8_t>& indices) {
    std::vector<uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, append_to_vector, &error);
    if (gif == nullptr) throw Failure(std::string("cannot encode a GIF: ") + GifErrorString(error));
    const auto map_of = [](int entries, const std::vector<Rgb>* colours) {
        std::vector<GifColorType> entries_of(static_cast<std::size_t>(entries));
        if (colours != nullptr) {
            for (std::size_t i = 0; i < colours->size(); ++i)
                entries_of[i] = {(*colours)[i][0], (*colours)[i][1], (*colours)[i][2]};
        }
        return GifMakeMapObject(entries, entries_of.data());
    };
    ColorMapObject* screen_map = table == nullptr ? map_of(1 << file_table_bits, nullptr) : nullptr;
    ColorMapObject* image_map =
        table == nullptr ? nullptr
                         : map_of(1 << bits_for(std::max<std::size_t>(table->size(), 2)), table);
    std::size_t start = 0;
    bool encoded = EGifPutScreenDesc(gif, screen.width, screen.height, 8, 0, screen_map) == GIF_OK;
    start = bytes.size();
    encoded = encoded && EGifPutImageDesc(gif, rect.x, rect.y, rect.width, rect.height, false,
                                          image_map) == GIF_OK;
    for (int y = 0; encoded && y < rect.height; ++y) {
        encoded = EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * rect.width,
                              rect.width) == GIF_OK;
    }
    const int failure = encoded ? 0 : gif->Error;
    GifFreeMapObject(screen_map);
    GifFreeMapObject(image_map);
    if (EGifCloseFile(gif, &error) != GIF_OK && encoded) {
        encoded = false;
        error = error != 0 ? error : failure;
    }
    if (!encoded)
        throw Failure(std::string("cannot encode a GIF: ") +
                      GifErrorString(failure != 0 ? failure : error));
    bytes.pop_back(); // the trailer
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    return bytes;
}

} // namespace

int GifWriter::ColourTable::bits() const {
    return bits_for(std::max<std::size_t>(colours.size(), 2));
}

GifWriter::GifWriter(const OutputFile& output, Size size, bool loop)
    : output_(&output), size_(size), loop_(loop), changes_(size, max_delay_centiseconds, false) {
    const std::size_t frame_bytes =
        3 * static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    const int workers = workers_for(3 * frame_bytes + 5 * colour_keys);
    lookups_.resize(static_cast<std::size_t>(workers),
                    Lookup{std::vector<uint32_t>(colour_keys), std::vector<uint8_t>(colour_keys)});
    images_ = std::make_unique<InOrder<Image>>(
        workers, std::vector<Image>(2 * static_cast<std::size_t>(workers)),
        [this](Image& image) { put(image, static_cast<int>(changes_.take_duration())); });
}

void GifWriter::start(const std::array<Rgb, 256>& palette) {
    started_ = true;
    global_.index_of.assign(colour_keys, -1);
    for (const Rgb& colour : palette) {
        int16_t& index = global_.index_of[colour_key(colour.data())];
        if (index >= 0) continue;
        index = static_cast<int16_t>(global_.colours.size());
        global_.colours.push_back(colour);
    }
    const int bits = global_.bits();
    for (const char c : std::string_view("GIF89a")) buffered_.push_back(static_cast<uint8_t>(c));
    append_le16(buffered_, size_.width);
    append_le16(buffered_, size_.height);
    // A file colour table of 2^bits entries, 8 bits of colour resolution, nothing sorted.
    buffered_.push_back(static_cast<uint8_t>(0x80 | 7 << 4 | (bits - 1)));
    buffered_.push_back(0); // background colour
    buffered_.push_back(0); // square pixels
    for (std::size_t i = 0; i < std::size_t{1} << bits; ++i) {
        const Rgb colour = i < global_.colours.size() ? global_.colours[i] : Rgb{};
        buffered_.insert(buffered_.end(), colour.begin(), colour.end());
    }
    if (loop_) {
        // Browsers read it before the first image: sub-block 1 holds the loop count, 0 for ever.
        static constexpr std::array<uint8_t, 19> netscape = {
            0x21, 0xff, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
        buffered_.insert(buffered_.end(), netscape.begin(), netscape.end());
    }
}

void GifWriter::add(const RgbImage& frame, int delay_centiseconds,
                    const std::array<Rgb, 256>& palette) {
    if (!started_) start(palette);
    std::optional<FrameChange> change = changes_.add(frame, delay_centiseconds);
    if (!change) return;
    images_->add([this, change = std::move(*change)](Image& image, int worker) {
        image = encode(change, lookups_[static_cast<std::size_t>(worker)]);
    });
}

GifWriter::Image GifWriter::encode(const FrameChange& change, Lookup& lookup) const {
    std::optional<Image> whole = encode_variant(change, false, lookup);
    if (change.before.pixels.empty()) return std::move(*whole);
    std::optional<Image> kept = encode_variant(change, true, lookup);
    return kept && kept->bytes.size() < whole->bytes.size() ? std::move(*kept) : std::move(*whole);
}

std::optional<GifWriter::Image>
GifWriter::encode_variant(const FrameChange& change, bool keep_unchanged, Lookup& lookup) const {
    const std::size_t count = change.after.pixels.size() / 3;
    const uint8_t* after = change.after.pixels.data();
    const uint8_t* before = change.before.pixels.data();
    const auto unchanged = [&](std::size_t i) {
        return keep_unchanged && std::memcmp(after + 3 * i, before + 3 * i, 3) == 0;
    };
    // The colours drawn, in the order met; past 256 (only black borders around 256 other
    // colours), each further colour takes the nearest of those.
    const uint32_t stamp = ++lookup.current;
    std::vector<Rgb> colours;
    bool any_unchanged = false, overflow = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (unchanged(i)) {
            any_unchanged = true;
            continue;
        }
        const uint32_t key = colour_key(after + 3 * i);
        if (lookup.stamp[key] == stamp) continue;
        lookup.stamp[key] = stamp;
        if (colours.size() < max_colours) {
            lookup.index[key] = static_cast<uint8_t>(colours.size());
            colours.push_back({after[3 * i], after[3 * i + 1], after[3 * i + 2]});
        } else {
            lookup.index[key] = nearest_colour(colours, after + 3 * i);
            overflow = true;
        }
    }
    if (keep_unchanged && (!any_unchanged || overflow || colours.size() == max_colours))
        return std::nullopt;

    // The file's table where it holds every colour drawn (and an index to spare for the pixels
    // kept) at no larger a code size than a table of the image's own.
    const std::size_t needed = colours.size() + (keep_unchanged ? 1 : 0);
    bool shared = !overflow && code_size(global_.bits()) <= code_size(bits_for(needed)) &&
                  std::all_of(colours.begin(), colours.end(), [&](const Rgb& colour) {
                      return global_.index_of[colour_key(colour.data())] >= 0;
                  });
    int transparent = keep_unchanged ? static_cast<int>(colours.size()) : -1;
    if (shared && keep_unchanged) {
        transparent = -1;
        const auto entries = static_cast<int>(std::size_t{1} << global_.bits());
        for (int i = 0; i < entries && transparent < 0; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (at >= global_.colours.size() ||
                lookup.stamp[colour_key(global_.colours[at].data())] != stamp)
                transparent = i;
        }
        shared = transparent >= 0;
        if (!shared) transparent = static_cast<int>(colours.size());
    }

    std::vector<uint8_t> indices(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (unchanged(i)) {
            indices[i] = static_cast<uint8_t>(transparent);
            continue;
        }
        const uint32_t key = colour_key(after + 3 * i);
        indices[i] = shared ? static_cast<uint8_t>(global_.index_of[key]) : lookup.index[key];
    }
    if (keep_unchanged && !shared) colours.push_back({});
    Image image;
    if (keep_unchanged) image.transparent = static_cast<uint8_t>(transparent);
    image.bytes =
        lzw_image(size_, change.rect, shared ? nullptr : &colours, global_.bits(), indices);
    return image;
}

void GifWriter::put(const Image& image, int delay_centiseconds) {
    // The graphic control extension: drawn over what is there, for the delay, maybe with a
    // transparent index.
    buffered_.insert(buffered_.end(), {0x21, 0xf9, 4});
    buffered_.push_back(static_cast<uint8_t>(1 << 2 | (image.transparent ? 1 : 0)));
    append_le16(buffered_, delay_centiseconds);
    buffered_.push_back(image.transparent.value_or(0));
    buffered_.push_back(0);
    buffered_.insert(buffered_.end(), image.bytes.begin(), image.bytes.end());
    if (buffered_.size() >= flush_bytes) flush();
}

void GifWriter::flush() {
    output_->write(buffered_);
    buffered_.clear();
}

void GifWriter::finish() {
    if (!started_) start({});
    images_->drain();
    buffered_.push_back(0x3b); // the trailer
    flush();
}

} // namespace player
