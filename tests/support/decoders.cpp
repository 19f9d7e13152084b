/*
 * Turns media files back into pixels, times and facts that tests can compare. Video and GIF go
 * through ffmpeg and ffprobe, run by the shell, whose standard output is cut into frames or parsed
 * as text; their exit status is not looked at, so a failure shows as missing frames or default
 * values. WebP and PNG are decoded in process by their libraries, whose buffers are copied into
 * plain structures before the decoder is released. `decode_webp` and `read_png` throw on failure,
 * while the RGB readers return nothing.
 */
#include "tests/support/decoders.h"

#include "tests/support/child_process.h"
#include "tests/support/files.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <openssl/sha.h>
#include <png.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <webp/demux.h>

namespace test_support {

namespace {

// The string serves as a byte container, so zero bytes in raw video survive the copy.
std::vector<uint8_t> output_of(const std::string& command) {
    const std::string text = shell_output(command);
    return {text.begin(), text.end()};
}

// GIF delays under 2 centiseconds are read as written, not as browsers show them.
std::string demuxer_options(const std::string& path) {
    return path.ends_with(".gif") ? "-min_delay 1 " : "";
}

} // namespace

std::vector<player::RgbImage> decode_frames(const std::string& path, int width, int height) {
    // Passthrough keeps ffmpeg from repeating or dropping frames to reach a constant rate. The
    // demuxer option has to stand before -i to apply to the input.
    const std::vector<uint8_t> bytes =
        output_of("ffmpeg -v error -nostdin " + demuxer_options(path) + "-i " + quoted(path) +
                  " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 pipe:1");
    // Three bytes a pixel: 4 x 2 pixels make 24 bytes. Widening before the multiplication keeps
    // large sizes from overflowing int.
    const auto frame_bytes = 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<player::RgbImage> frames;
    // Raw video has no headers, so `width` and `height` must be the stream's own for the cuts to
    // fall between frames. An incomplete tail is left out: 60 bytes at 24 a frame give two frames.
    for (std::size_t at = 0; at + frame_bytes <= bytes.size(); at += frame_bytes) {
        frames.push_back(
            {width, height,
             std::vector<uint8_t>(bytes.begin() + static_cast<long>(at),
                                  bytes.begin() + static_cast<long>(at + frame_bytes))});
    }
    return frames;
}

std::vector<int64_t> frame_times(const std::string& path) {
    // The csv writer with p=0 prints the bare time without a section name, which lets the loop
    // below read plain integers.
    const std::vector<uint8_t> bytes =
        output_of("ffprobe -v error " + demuxer_options(path) +
                  "-show_entries frame=pts -of csv=p=0 " + quoted(path));
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    std::vector<int64_t> times;
    for (int64_t time = 0; lines >> time;) times.push_back(time);
    return times;
}

StreamFacts probe(const std::string& path) {
    // `-count_frames` makes ffprobe decode the stream and count, which is what fills
    // nb_read_frames. The duration is the container's, not the stream's, and nw=1 leaves out the
    // section wrappers.
    const std::vector<uint8_t> bytes =
        output_of("ffprobe -v error " + demuxer_options(path) +
                  "-count_frames -select_streams v:0 -show_entries "
                  "stream=nb_read_frames,width,height,color_range,color_space,color_primaries,"
                  "color_transfer:format=duration -of default=nw=1 " +
                  quoted(path));
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    StreamFacts facts;
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        // A key that ffprobe does not print leaves its field at the default.
        if (key == "nb_read_frames") facts.frames = std::stoi(value);
        if (key == "width") facts.width = std::stoi(value);
        if (key == "height") facts.height = std::stoi(value);
        if (key == "duration") facts.duration_seconds = std::stod(value);
        if (key == "color_range") facts.colour_range = value;
        if (key == "color_space") facts.colour_space = value;
        if (key == "color_primaries") facts.colour_primaries = value;
        if (key == "color_transfer") facts.colour_transfer = value;
    }
    return facts;
}

DecodedAnimation decode_webp(const std::string& path) {
    const std::optional<std::string> bytes = read_file(path);
    if (!bytes) throw std::runtime_error("cannot read " + path);
    // Only points into `bytes`, which therefore has to outlive the decoder.
    const WebPData data{reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    // Four bytes a pixel with alpha last, as the copying loop below expects.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) throw std::runtime_error("libwebp cannot read " + path);
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    DecodedAnimation decoded;
    decoded.loop_count = static_cast<int>(info.loop_count);
    const auto width = static_cast<int>(info.canvas_width);
    const auto height = static_cast<int>(info.canvas_height);
    // Each frame starts where the one before ended: end times 40 and 100 give starts 0, 40 and, as
    // the closing entry, 100. `starts` is thus one longer than `frames`.
    int64_t start = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder) != 0) {
        // Will point to the decoder's own canvas, which the next call may overwrite; the pixels
        // are copied out within this turn.
        uint8_t* rgba = nullptr;
        int end = 0; // the decoder's timestamp of a frame is when it ends
        if (WebPAnimDecoderGetNext(decoder, &rgba, &end) == 0) {
            WebPAnimDecoderDelete(decoder);
            throw std::runtime_error("libwebp cannot decode a frame of " + path);
        }
        player::RgbImage frame = player::RgbImage::black({width, height});
        bool opaque = true;
        for (std::size_t i = 0; i < frame.pixels.size() / 3; ++i) {
            // Takes red, green and blue and leaves alpha behind: pixel 2 goes from bytes 8 to 10
            // into bytes 6 to 8. Colours are not blended with a background.
            std::copy(rgba + 4 * i, rgba + 4 * i + 3, frame.pixels.data() + 3 * i);
            opaque = opaque && rgba[4 * i + 3] == 255;
        }
        decoded.frames.push_back(std::move(frame));
        decoded.starts.push_back(start);
        decoded.opaque.push_back(opaque);
        start = end;
    }
    WebPAnimDecoderDelete(decoder);
    decoded.starts.push_back(start); // where the last ends
    return decoded;
}

DecodedPng read_png(const std::string& path) {
    DecodedPng decoded;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot open " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, from any of its calls below, so this must be set
    // before reading starts.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        throw std::runtime_error("libpng cannot read " + path);
    }
    png_init_io(png, file);
    // The identity transform leaves samples as stored, so palette images keep their indices
    // instead of becoming colours.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    decoded.width = static_cast<int>(png_get_image_width(png, info));
    decoded.height = static_cast<int>(png_get_image_height(png, info));
    const int colour_type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // Palette images with fewer bits pack several indices into a byte, so only depth 8 counts as
    // indexed.
    decoded.indexed = colour_type == PNG_COLOR_TYPE_PALETTE && depth == 8;
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    // The rows, like the palette further down, belong to libpng and are copied before the
    // structures are destroyed.
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < decoded.height; ++y)
        decoded.pixels.insert(decoded.pixels.end(), rows[y], rows[y] + row_bytes);
    png_uint_32 across = 0, down = 0;
    int unit = 0;
    // The unit itself is not kept, so a plain aspect ratio and a density per metre look alike in
    // the result.
    if (png_get_pHYs(png, info, &across, &down, &unit) != 0)
        decoded.pixels_per_unit = {across, down};
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) != 0) {
        for (int i = 0; i < count; ++i)
            decoded.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return decoded;
}

std::optional<player::RgbImage> png_rgb(const std::vector<uint8_t>& bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // This simplified interface returns zero on failure instead of jumping, and then frees its own
    // state.
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0)
        return std::nullopt;
    // Has to follow the header read, which fills in the file's own format, and precede
    // PNG_IMAGE_SIZE, which computes the buffer size from it.
    png.format = PNG_FORMAT_RGB;
    player::RgbImage image{static_cast<int>(png.width), static_cast<int>(png.height),
                           std::vector<uint8_t>(PNG_IMAGE_SIZE(png))};
    // Row stride 0 means tightly packed rows. With no background given, transparent pixels are
    // blended onto the zeroed buffer, that is, onto black.
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0)
        return std::nullopt;
    return image;
}

std::optional<player::RgbImage> read_png_rgb(const std::string& path) {
    const std::optional<std::string> bytes = read_file(path);
    // A file that cannot be opened and one that is no valid PNG give the same empty result.
    if (!bytes) return std::nullopt;
    return png_rgb(std::vector<uint8_t>(bytes->begin(), bytes->end()));
}

std::string sha256_hex(const std::string& bytes) {
    return sha256_hex(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::string sha256_hex(const std::vector<uint8_t>& bytes) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(bytes.data(), bytes.size(), digest.data());
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        // High half first, and both halves always written: 0xa5 gives "a5" and 0x05 gives "05", so
        // the text has 64 characters.
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace test_support
