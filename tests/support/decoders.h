#pragma once

// Independent decoders of what the exporters write: libpng, and ffmpeg and ffprobe as programs.

#include "player/picture/picture.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// Every frame of a video or GIF as rgb24, in decoding order, one per stored frame.
std::vector<player::RgbImage> decode_frames(const std::string& path, int width, int height);
// The presentation time of each stored frame, in the stream's time base units.
std::vector<int64_t> frame_times(const std::string& path);
// ffprobe's view: frames, width, height, duration in seconds, the colours' tags as ffprobe
// names them ("tv", "bt709"; "unknown" where a file says nothing).
struct StreamFacts {
    int frames = 0;
    int width = 0;
    int height = 0;
    double duration_seconds = 0;
    std::string colour_range;
    std::string colour_space;
    std::string colour_primaries;
    std::string colour_transfer;
};
StreamFacts probe(const std::string& path);

// An animated WebP through libwebp's animation decoder: each frame as shown (the canvas after
// it, as 8-bit RGB), whether all of that canvas was opaque, when each starts in milliseconds
// (and last, when the last ends), and the loop count (0: for ever).
struct DecodedAnimation {
    std::vector<player::RgbImage> frames;
    std::vector<int64_t> starts;
    std::vector<bool> opaque; // whether every pixel of the canvas was opaque
    int loop_count = 0;
};
DecodedAnimation decode_webp(const std::string& path);

// A PNG read with libpng: palette indices and its palette, or RGB for other colour types.
struct DecodedPng {
    int width = 0;
    int height = 0;
    bool indexed = false;
    std::vector<uint8_t> pixels;                 // indices, or RGB triples
    std::vector<std::array<uint8_t, 3>> palette; // 8-bit colours
    // The pHYs chunk: pixels per unit across and down, where the file has one.
    std::optional<std::array<uint32_t, 2>> pixels_per_unit;
};
DecodedPng read_png(const std::string& path);
// Any PNG as 8-bit RGB; nothing when it cannot be read.
std::optional<player::RgbImage> read_png_rgb(const std::string& path);
std::optional<player::RgbImage> png_rgb(const std::vector<uint8_t>& bytes);

// SHA-256 in lower-case hex.
std::string sha256_hex(const std::vector<uint8_t>& bytes);
std::string sha256_hex(const std::string& bytes);

} // namespace test_support
