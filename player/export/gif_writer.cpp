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
// Up to this many colours an image is drawn whole (see GifWriter::encode).
constexpr std::size_t few_colours = 32;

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

// giflib's writer into memory: a short write (no memory) is giflib's error.
int append_to_vector(GifFileType* gif, const GifByteType* bytes, int length) {
    try {
        auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
        out->insert(out->end(), bytes, bytes + length);
        return length;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

ColorMapObject* colour_map(int entries, const std::vector<Rgb>& colours) {
    std::vector<GifColorType> table(static_cast<std::size_t>(entries));
    for (std::size_t i = 0; i < colours.size(); ++i)
        table[i] = {colours[i][0], colours[i][1], colours[i][2]};
    ColorMapObject* map = GifMakeMapObject(entries, table.data());
    if (map == nullptr) throw std::bad_alloc();
    return map;
}

// The image as a GIF holds it: its descriptor, `table` (none: it takes the file's) and its
// indices in LZW's blocks, as giflib encodes them; `table_bits` is the depth of the table it
// uses. giflib writes a whole file; the image is what lies between the screen descriptor (and
// its table) and the trailer.
std::vector<uint8_t> lzw_image(Size screen, Rect rect, const std::vector<Rgb>* table,
                               int table_bits, std::vector<uint8_t>& indices) {
    std::vector<uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, append_to_vector, &error);
    if (gif == nullptr) throw Failure(std::string("cannot encode a GIF: ") + GifErrorString(error));
    ColorMapObject* screen_map = nullptr;
    ColorMapObject* image_map = nullptr;
    try {
        if (table == nullptr)
            screen_map = colour_map(1 << table_bits, {});
        else
            image_map = colour_map(1 << table_bits, *table);
    } catch (...) {
        GifFreeMapObject(screen_map);
        EGifCloseFile(gif, &error);
        throw;
    }
    bool encoded = EGifPutScreenDesc(gif, screen.width, screen.height, 8, 0, screen_map) == GIF_OK;
    const std::size_t start = bytes.size();
    encoded = encoded && EGifPutImageDesc(gif, rect.x, rect.y, rect.width, rect.height, false,
                                          image_map) == GIF_OK;
    for (int y = 0; encoded && y < rect.height; ++y) {
        encoded = EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * rect.width,
                              rect.width) == GIF_OK;
    }
    int failure = encoded ? 0 : gif->Error;
    GifFreeMapObject(screen_map);
    GifFreeMapObject(image_map);
    if (EGifCloseFile(gif, &error) != GIF_OK && failure == 0) failure = error;
    if (failure != 0 || !encoded)
        throw Failure(std::string("cannot encode a GIF: ") + GifErrorString(failure));
    bytes.pop_back(); // the trailer
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    return bytes;
}

} // namespace

int GifWriter::ColourTable::bits() const {
    return bits_for(colours.size());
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

// What an image of a change is made of: the pixels it draws, and the colour table it takes.
struct GifWriter::Plan {
    bool keep_unchanged = false; // the pixels that stayed the same are left transparent
    std::vector<Rgb> colours;    // those drawn, in the order met
    bool overflow = false;       // more than 256: only black borders around 256 others
    bool shared = false;         // the image takes the file's table, else its own
    int transparent = -1;        // the index that leaves a pixel as it was
    int table_bits = 0;
};

GifWriter::Image GifWriter::encode(const FrameChange& change, Lookup& lookup) const {
    const std::size_t count = change.after.pixels.size() / 3;
    const uint8_t* after = change.after.pixels.data();
    const uint8_t* before = change.before.pixels.empty() ? nullptr : change.before.pixels.data();
    std::vector<uint32_t> keys(count);
    std::vector<uint8_t> same(count);
    for (std::size_t i = 0; i < count; ++i) keys[i] = colour_key(after + 3 * i);
    // Every colour is one key, so the keys tell whether a pixel stayed the same.
    if (before != nullptr) {
        for (std::size_t i = 0; i < count; ++i)
            same[i] = static_cast<uint8_t>(keys[i] == colour_key(before + 3 * i));
    }
    const Plan whole = *plan(change, keys, same, false, lookup); // always one
    // With few colours a picture is flat areas and repeated patterns, which LZW's strings hold
    // already and runs of a transparent index only break (the intro's images measured larger
    // so, all but a few); with many, what stayed the same is noise that a run of one index
    // holds in far fewer codes (burn's ripples: 13 % smaller).
    if (before != nullptr && whole.colours.size() > few_colours) {
        if (const std::optional<Plan> kept = plan(change, keys, same, true, lookup);
            kept && code_size(kept->table_bits) <= code_size(whole.table_bits))
            return encode(change, keys, same, *kept, lookup);
    }
    return encode(change, keys, same, whole, lookup);
}

std::optional<GifWriter::Plan> GifWriter::plan(const FrameChange& change,
                                               const std::vector<uint32_t>& keys,
                                               const std::vector<uint8_t>& same,
                                               bool keep_unchanged, Lookup& lookup) const {
    Plan plan;
    plan.keep_unchanged = keep_unchanged;
    const uint8_t* after = change.after.pixels.data();
    const uint32_t stamp = ++lookup.current;
    bool any_unchanged = false;
    uint32_t last_drawn = UINT32_MAX;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keep_unchanged && same[i] != 0) {
            any_unchanged = true;
            continue;
        }
        if (keys[i] == last_drawn || lookup.stamp[keys[i]] == stamp) continue;
        last_drawn = keys[i];
        lookup.stamp[keys[i]] = stamp;
        if (plan.colours.size() < max_colours)
            plan.colours.push_back({after[3 * i], after[3 * i + 1], after[3 * i + 2]});
        else
            plan.overflow = true;
    }
    if (keep_unchanged && (!any_unchanged || plan.overflow || plan.colours.size() == max_colours))
        return std::nullopt;

    // The file's table where it holds every colour drawn (and an index to spare for the pixels
    // kept) at no larger a code size than a table of the image's own.
    const std::size_t needed = plan.colours.size() + (keep_unchanged ? 1 : 0);
    plan.shared = !plan.overflow && code_size(global_.bits()) <= code_size(bits_for(needed)) &&
                  std::all_of(plan.colours.begin(), plan.colours.end(), [&](const Rgb& colour) {
                      return global_.index_of[colour_key(colour.data())] >= 0;
                  });
    if (plan.shared && keep_unchanged) {
        const auto entries = static_cast<int>(std::size_t{1} << global_.bits());
        for (int i = 0; i < entries && plan.transparent < 0; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (at >= global_.colours.size() ||
                lookup.stamp[colour_key(global_.colours[at].data())] != stamp)
                plan.transparent = i;
        }
        plan.shared = plan.transparent >= 0;
    }
    if (keep_unchanged && !plan.shared) plan.transparent = static_cast<int>(plan.colours.size());
    plan.table_bits = plan.shared ? global_.bits() : bits_for(needed);
    return plan;
}

GifWriter::Image GifWriter::encode(const FrameChange& change, const std::vector<uint32_t>& keys,
                                   const std::vector<uint8_t>& same, const Plan& plan,
                                   Lookup& lookup) const {
    const uint32_t stamp = ++lookup.current;
    for (std::size_t i = 0; i < plan.colours.size(); ++i) {
        const uint32_t key = colour_key(plan.colours[i].data());
        lookup.stamp[key] = stamp;
        lookup.index[key] = static_cast<uint8_t>(i);
    }
    const uint8_t* after = change.after.pixels.data();
    std::vector<uint8_t> indices(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const uint32_t key = keys[i];
        const bool kept = plan.keep_unchanged && same[i] != 0;
        if (i > 0 && key == keys[i - 1] && kept == (plan.keep_unchanged && same[i - 1] != 0)) {
            indices[i] = indices[i - 1];
        } else if (kept) {
            indices[i] = static_cast<uint8_t>(plan.transparent);
        } else if (plan.shared) {
            indices[i] = static_cast<uint8_t>(global_.index_of[key]);
        } else {
            if (lookup.stamp[key] != stamp) {
                lookup.stamp[key] = stamp;
                lookup.index[key] = nearest_colour(plan.colours, after + 3 * i);
            }
            indices[i] = lookup.index[key];
        }
    }
    std::vector<Rgb> table = plan.colours;
    if (plan.keep_unchanged && !plan.shared) table.push_back({});
    Image image;
    if (plan.keep_unchanged) image.transparent = static_cast<uint8_t>(plan.transparent);
    image.bytes =
        lzw_image(size_, change.rect, plan.shared ? nullptr : &table, plan.table_bits, indices);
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
