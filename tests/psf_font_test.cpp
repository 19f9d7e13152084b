/*
 * Builds PSF 1 and PSF 2 fonts byte by byte, in memory and as plain or gzipped temporary files,
 * and checks what the font readers make of them. The same table of broken fonts goes through three
 * ways in: the parser, the file loader and the parser for built-in fonts. The first two must throw
 * a FontError with an exact reason, the third must end the process. Other tests read the console
 * fonts installed on the system, so they need those to be present.
 */
#include "player/text/console_font.h"
#include "player/text/font_file.h"
#include "player/text/psf_font.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace player {
namespace {

using Bytes = std::vector<uint8_t>;

// Lowest byte first, as PSF 2 stores its numbers: 256 becomes 00 01 00 00.
void append_u32(Bytes& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// A PSF 1 font whose glyph g has every row equal to g's low byte.
Bytes psf1(uint8_t mode, uint8_t height, int glyph_count) {
    // The first two bytes are the PSF 1 magic number. With mode and height the header is 4 bytes
    // long, so 256 glyphs of 16 rows make 4100 bytes.
    Bytes bytes{0x36, 0x04, mode, height};
    for (int glyph = 0; glyph < glyph_count; ++glyph)
        bytes.insert(bytes.end(), height, static_cast<uint8_t>(glyph));
    return bytes;
}

// The defaults describe a valid font of 256 glyphs, 8 by 16 dots, without a Unicode table. A test
// changes just the field it is about, so that field is what gets the font refused.
struct Psf2Header {
    uint32_t version = 0;
    uint32_t header_bytes = 32;
    uint32_t flags = 0;
    uint32_t glyph_count = 256;
    uint32_t glyph_bytes = 16;
    uint32_t height = 16;
    uint32_t width = 8;
};

// The magic number and seven fields take 32 bytes, and data_bytes zeros follow. That count is
// independent of the header, so a test can make the file too short or too long. A header longer
// than 32 bytes takes its extra bytes from data_bytes too.
Bytes psf2(const Psf2Header& header, std::size_t data_bytes) {
    Bytes bytes{0x72, 0xb5, 0x4a, 0x86};
    // This is the order of the fields in the file, so it must not be rearranged.
    for (uint32_t field : {header.version, header.header_bytes, header.flags, header.glyph_count,
                           header.glyph_bytes, header.height, header.width})
        append_u32(bytes, field);
    bytes.resize(bytes.size() + data_bytes);
    return bytes;
}

// Compresses in a single call, so the output buffer has to hold the whole result from the start.
// An empty input still gives a complete gzip file.
Bytes gzip(const Bytes& bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes compressed(deflateBound(&stream, bytes.size()) + 32);
    // The zlib field is not const, but deflate does not write to its input.
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = compressed.data();
    stream.avail_out = static_cast<uInt>(compressed.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer to the bytes really written. Left-over zeros would otherwise follow the gzip
    // data.
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    return compressed;
}

// Owns a file in the temporary folder and deletes it on destruction, so the object must live as
// long as its path is used. It should not be copied, since the first copy to go would remove the
// file under the other. The process number keeps test programs running at the same time apart, and
// the counter keeps files within one program apart.
class TempFile {
  public:
    explicit TempFile(const Bytes& bytes)
        : path_(std::filesystem::temp_directory_path() /
                ("psf_font_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++) +
                 ".psf")) {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

  private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

// Returns the message of the FontError that load throws. An exception of another type passes
// through and fails the test, and "no error" matches none of the expected messages.
std::string error_of(const std::function<void()>& load) {
    try {
        load();
    } catch (const FontError& error) {
        return error.what();
    }
    return "no error";
}

TEST(PsfFont, LoadsTheSystemFont) {
    const Font font = load_psf_font(default_font_path());
    EXPECT_EQ(font.width, 8);
    EXPECT_EQ(font.height, 16);
    // Some console fonts hold 512 glyphs, so 256 is a lower bound.
    EXPECT_GE(font.glyph_count, 256);
    // 'A' in code page 437 order: a peak on row 2 and a full crossbar on row 7.
    EXPECT_TRUE(font.pixel('A', 3, 2));
    EXPECT_FALSE(font.pixel('A', 0, 2));
    for (int x = 0; x < 7; ++x) EXPECT_TRUE(font.pixel('A', x, 7)) << x;
    EXPECT_FALSE(font.pixel(' ', 3, 7));
    // Full block and the horizontal line the ninth column repeats.
    for (int y = 0; y < 16; ++y) EXPECT_TRUE(font.pixel(0xDB, 0, y)) << y;
    for (int x = 0; x < 8; ++x) EXPECT_TRUE(font.pixel(0xC4, x, 7)) << x;
}

TEST(PsfFont, LoadsEveryInstalledConsoleFont) {
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/consolefonts")) {
        const std::string path = entry.path().string();
        // Searching inside the path rather than at its end also accepts names such as x.psf.gz.
        if (path.find(".psf") == std::string::npos) continue;
        SCOPED_TRACE(path);
        EXPECT_NO_THROW(load_psf_font(path));
        ++loaded;
    }
    // Without a minimum count, a folder with no fonts in it would pass.
    EXPECT_GT(loaded, 100);
}

TEST(PsfFont, Psf1With512GlyphsAndUnicodeTable) {
    // Mode 3 sets two bits: 1 for 512 glyphs and 2 for a Unicode table after them.
    Bytes bytes = psf1(0x03, 14, 512);
    // A piece of such a table: U+0041, low byte first, then the 0xFFFF that ends a glyph's list.
    // Without the table bit these bytes would be refused as trailing data.
    bytes.insert(bytes.end(), {0x41, 0x00, 0xff, 0xff});
    const Font font = parse_psf(bytes);
    EXPECT_EQ(font.glyph_count, 512);
    EXPECT_EQ(font.height, 14);
    EXPECT_EQ(font.width, 8);
    // Glyph 0x81's rows are 1000 0001.
    EXPECT_TRUE(font.pixel(0x81, 0, 13));
    EXPECT_FALSE(font.pixel(0x81, 1, 13));
    EXPECT_TRUE(font.pixel(0x81, 7, 13));
    EXPECT_FALSE(font.pixel(0x81, 8, 13)); // outside the glyph
    EXPECT_FALSE(font.pixel(512, 0, 0));   // outside the font
    EXPECT_FALSE(font.pixel(0x81, 0, 14));
}

// Twelve dots need two bytes a row, so three rows make 6 bytes a glyph. The header claims 40
// bytes, 8 more than its fields fill, and the reader must start the glyphs at byte 40 rather than
// 32.
TEST(PsfFont, Psf2WithTwelveDotRowsAndLongerHeader) {
    Psf2Header header;
    header.header_bytes = 40;
    header.width = 12;
    header.height = 3;
    header.glyph_bytes = 6;
    Bytes bytes = psf2(header, 8 + 256 * 6);
    // Glyph 1: row 0 has only dot 11 lit, row 2 only dots 0 and 8.
    const std::size_t glyph_1 = 40 + 6;
    // Dot 11 is the fourth from the left in the row's second byte, 0x80 shifted right by 3, which
    // is 0x10. Row 2 starts at byte 4 of the glyph, and 0x80 in each of its bytes lights dots 0
    // and 8.
    bytes[glyph_1 + 1] = 0x10;
    bytes[glyph_1 + 4] = 0x80;
    bytes[glyph_1 + 5] = 0x80;
    const Font font = parse_psf(bytes);
    EXPECT_EQ(font.width, 12);
    EXPECT_EQ(font.row_bytes, 2);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool lit = (y == 0 && x == 11) || (y == 2 && (x == 0 || x == 8));
            EXPECT_EQ(font.pixel(1, x, y), lit) << x << "," << y;
            // The neighbouring glyphs are blank, so a wrong glyph offset or size would show up
            // here.
            EXPECT_FALSE(font.pixel(0, x, y));
            EXPECT_FALSE(font.pixel(2, x, y));
        }
    }
}

TEST(PsfFont, LoadsGzippedAndPlainFilesAlike) {
    const Bytes bytes = psf1(0x00, 16, 256);
    const TempFile plain(bytes);
    const TempFile compressed(gzip(bytes));
    const Font from_plain = load_psf_font(plain.path());
    const Font from_gzip = load_psf_font(compressed.path());
    EXPECT_EQ(from_plain.bitmap, from_gzip.bitmap);
    EXPECT_EQ(from_plain.bitmap.size(), 256u * 16u);
}

// One faulty font and the start of the message it must give. The words before that depend on
// whether a file was read.
struct BrokenFont {
    const char* name;
    Bytes bytes;
    const char* message; // after "font "
};

std::vector<BrokenFont> broken_fonts() {
    Psf2Header zero_width;
    zero_width.width = 0;
    Psf2Header huge;
    huge.width = 4096;
    huge.height = 4096;
    // 4096 dots are 512 bytes a row, so the size agrees with itself and the limit on dots is what
    // must refuse it. The file holds just 16 bytes of glyphs, so that check has to come before the
    // one for truncation.
    huge.glyph_bytes = 512 * 4096;
    Psf2Header few_glyphs;
    few_glyphs.glyph_count = 128;
    Psf2Header many_glyphs;
    // At 16 bytes each this many glyphs would overflow a 32-bit length, so the count must be
    // refused before it is multiplied into one.
    many_glyphs.glyph_count = 0xFFFFFFFF;
    Psf2Header wrong_glyph_bytes;
    wrong_glyph_bytes.glyph_bytes = 32;
    Psf2Header short_header;
    // Less than the 32 bytes the fields themselves take up.
    short_header.header_bytes = 16;
    Psf2Header long_header;
    long_header.header_bytes = 1u << 30;
    Psf2Header version;
    version.version = 1;
    Psf2Header flags;
    // Bit 0 announces a Unicode table; 6 sets the two bits above it and leaves that one clear.
    flags.flags = 6;
    Bytes truncated_psf1 = psf1(0x00, 16, 256);
    // One byte less than the 4100 needed and, below, one more: the length must match exactly when
    // there is no Unicode table.
    truncated_psf1.resize(truncated_psf1.size() - 1);
    Bytes trailing_psf1 = psf1(0x00, 16, 256);
    trailing_psf1.push_back(0);
    return {
        {"empty", {}, "is empty"},
        {"wrong magic", {'h', 'e', 'l', 'l', 'o'}, "is not a PSF font"},
        {"lone magic byte", {0x36}, "is not a PSF font"},
        {"PSF 1 header cut", {0x36, 0x04, 0x00}, "is truncated inside its PSF 1 header"},
        {"PSF 2 without glyphs", psf2({}, 0),
         "is truncated: 256 glyphs of 16 bytes need 4128 bytes"},
        {"PSF 2 header cut short",
         {0x72, 0xb5, 0x4a, 0x86, 0, 0},
         "is truncated inside its PSF 2 header"},
        {"PSF 1 glyphs cut", truncated_psf1,
         "is truncated: 256 glyphs of 16 bytes need 4100 bytes, the file has 4099"},
        {"PSF 1 one byte too long", trailing_psf1,
         "does not match its length: 256 glyphs end at byte 4100 of 4101"},
        {"PSF 1 zero height", {0x36, 0x04, 0x00, 0x00}, "has an impossible glyph size of 8x0"},
        {"PSF 1 unknown mode", {0x36, 0x04, 0x10, 0x10}, "has an unknown PSF 1 mode 16"},
        {"PSF 2 zero width", psf2(zero_width, 4096), "has an impossible glyph size of 0x16"},
        {"PSF 2 absurd size", psf2(huge, 16),
         "has glyphs of 4096x4096 dots, more than the 64x64 this viewer draws"},
        {"PSF 2 too few glyphs", psf2(few_glyphs, 128 * 16),
         "has 128 glyphs; a text screen needs 256"},
        {"PSF 2 absurd glyph count", psf2(many_glyphs, 16),
         "claims 4294967295 glyphs, more than any console font has"},
        {"PSF 2 glyph size disagrees", psf2(wrong_glyph_bytes, 256 * 16),
         "gives 32 bytes per glyph, but 8x16 glyphs take 16"},
        {"PSF 2 glyph data missing", psf2({}, 255 * 16),
         "is truncated: 256 glyphs of 16 bytes need 4128 bytes, the file has 4112"},
        {"PSF 2 trailing bytes without table", psf2({}, 257 * 16),
         "does not match its length: 256 glyphs end at byte 4128 of 4144"},
        {"PSF 2 header too short", psf2(short_header, 4096),
         "has an impossible PSF 2 header size of 16 bytes"},
        {"PSF 2 header past the end", psf2(long_header, 4096),
         "has an impossible PSF 2 header size of 1073741824 bytes"},
        {"PSF 2 unknown version", psf2(version, 4096), "is PSF 2 version 1, not 0"},
        {"PSF 2 unknown flags", psf2(flags, 4096), "has unknown PSF 2 flags 6"},
    };
}

TEST(PsfFont, BrokenFontsGiveClearErrors) {
    for (const BrokenFont& broken : broken_fonts()) {
        SCOPED_TRACE(broken.name);
        // Calling rfind with position 0 looks at the start of the text alone, so 0 means that the
        // message begins with the expected words. The loader runs again after << to print the
        // whole message on failure.
        EXPECT_EQ(error_of([&] {
                      parse_psf(broken.bytes);
                  }).rfind(std::string("font ") + broken.message, 0),
                  0u)
            << error_of([&] { parse_psf(broken.bytes); });
        const TempFile file(broken.bytes);
        const TempFile compressed(gzip(broken.bytes));
        // Read from a file, plain or gzipped, the font must give the same reason, now with its
        // path in quotes after the word "font".
        for (const std::string& path : {file.path(), compressed.path()}) {
            EXPECT_EQ(error_of([&] {
                          load_psf_font(path);
                      }).rfind("font '" + path + "' " + broken.message, 0),
                      0u)
                << error_of([&] { load_psf_font(path); });
        }
    }
}

// A font built into the program is parsed as any other; a broken one stops the program at
// once, with nothing thrown.
TEST(PsfFont, BuiltInFontsParseAlikeOrStop) {
    const Font built_in = parse_built_in_psf(console_font_psf());
    const Font parsed = parse_psf(console_font_psf());
    EXPECT_EQ(built_in.width, parsed.width);
    EXPECT_EQ(built_in.height, parsed.height);
    EXPECT_EQ(built_in.glyph_count, parsed.glyph_count);
    EXPECT_EQ(built_in.bitmap, parsed.bitmap);
    // In this style each death check starts the test program afresh instead of continuing in a
    // forked copy, which holds up even when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const BrokenFont& broken : broken_fonts()) {
        SCOPED_TRACE(broken.name);
        EXPECT_DEATH(parse_built_in_psf(broken.bytes), "");
    }
}

TEST(PsfFont, FileErrorsNameTheFile) {
    const Bytes font = gzip(psf1(0x00, 16, 256));
    Bytes cut = font;
    // Half the file keeps the gzip header but loses the end of the data, so decompression starts
    // and then runs out of input.
    cut.resize(cut.size() / 2);
    Bytes corrupt = font;
    corrupt[3] = 0xff; // reserved header flags
    const TempFile cut_file(cut);
    const TempFile corrupt_file(corrupt);
    // The two bytes that mark a file as gzip, and nothing after them: enough to be taken for gzip,
    // too little to be read.
    const TempFile magic_only(Bytes{0x1f, 0x8b});
    const std::string folder = std::filesystem::temp_directory_path().string();
    // The reasons after the path are the operating system's or zlib's own words, except for the
    // reader's own checks on truncation and size. /dev/zero never ends, so the reader has to stop
    // at its limit and cannot wait for the end of the file.
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {"/nonexistent/x.psf", "cannot read font '/nonexistent/x.psf': No such file or directory"},
        {folder, "cannot read font '" + folder + "': Is a directory"},
        {cut_file.path(), "font '" + cut_file.path() + "' is a truncated gzip file"},
        {magic_only.path(), "font '" + magic_only.path() + "' is a truncated gzip file"},
        {corrupt_file.path(),
         "font '" + corrupt_file.path() + "' is not a valid gzip file (unknown header flags set)"},
        {"/dev/zero", "font '/dev/zero' is larger than 16 MiB"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(error_of([&] { load_psf_font(row.path); }), row.message);
    }
}

TEST(PsfFont, GzipBombStopsAtTheSizeLimit) {
    // 17 MiB of zeros shrink to a few kilobytes, so the file itself passes the size limit and the
    // check during decompression must catch it.
    const Bytes zeros(std::size_t{17} << 20);
    const TempFile bomb(gzip(zeros));
    EXPECT_EQ(error_of([&] { load_psf_font(bomb.path()); }),
              "font '" + bomb.path() + "' is larger than 16 MiB uncompressed");
}

} // namespace
} // namespace player
