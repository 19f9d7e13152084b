#include "player/export/webp_writer.h"

#include "player/os/failure.h"
#include "player/os/worker_pool.h"

#include <cstring>
#include <webp/encode.h>
#include <webp/mux.h>

namespace player {

namespace {

constexpr int max_duration_ms = (1 << 24) - 1;
// libwebp's effort for lossless images: chosen by measurement (bench/exports.sh) for size
// within the time the GIF takes.
constexpr float lossless_effort = 50;
constexpr int lossless_method = 2;

int append_to_vector(const uint8_t* bytes, std::size_t length, const WebPPicture* picture) {
    auto* out = static_cast<std::vector<uint8_t>*>(picture->custom_ptr);
    out->insert(out->end(), bytes, bytes + length);
    return 1;
}

// The pixels as a still lossless WebP; with `exact`, transparent pixels keep their colour.
// The encoder may change the colour of transparent pixels in `argb` when not `exact`.
std::vector<uint8_t> encode_still(std::vector<uint32_t>& argb, Size size, bool exact) {
    WebPConfig config;
    if (WebPConfigInit(&config) == 0) throw Failure("cannot encode a WebP: libwebp's version");
    config.lossless = 1;
    config.quality = lossless_effort;
    config.method = lossless_method;
    config.exact = exact ? 1 : 0;
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = size.width;
    picture.height = size.height;
    picture.argb = argb.data();
    picture.argb_stride = size.width;
    std::vector<uint8_t> bytes;
    picture.writer = append_to_vector;
    picture.custom_ptr = &bytes;
    const int encoded = WebPEncode(&config, &picture);
    const WebPEncodingError error = picture.error_code;
    WebPPictureFree(&picture); // only what the encoder made: the pixels are ours
    if (encoded == 0) {
        if (error == VP8_ENC_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
        throw Failure("cannot encode a WebP: libwebp's error " + std::to_string(error));
    }
    return bytes;
}

uint32_t argb_of(const uint8_t* rgb) {
    return 0xff000000U | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]};
}

// The change whole, or with the pixels that stayed the same transparent for blending.
WebpWriter::Image encode(const FrameChange& change) {
    const Size size{change.rect.width, change.rect.height};
    const std::size_t count = change.after.pixels.size() / 3;
    const uint8_t* after = change.after.pixels.data();
    std::vector<uint32_t> argb(count);
    for (std::size_t i = 0; i < count; ++i) argb[i] = argb_of(after + 3 * i);
    WebpWriter::Image whole{change.rect, false, encode_still(argb, size, true)};
    if (change.before.pixels.empty()) return whole;
    const uint8_t* before = change.before.pixels.data();
    bool any_unchanged = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::memcmp(after + 3 * i, before + 3 * i, 3) != 0) continue;
        argb[i] = 0;
        any_unchanged = true;
    }
    if (!any_unchanged) return whole;
    WebpWriter::Image blended{change.rect, true, encode_still(argb, size, false)};
    return blended.bytes.size() < whole.bytes.size() ? std::move(blended) : std::move(whole);
}

} // namespace

WebpWriter::WebpWriter(const OutputFile& output, Size size, bool loop)
    : output_(&output), loop_(loop), changes_(size, max_duration_ms, true), mux_(WebPMuxNew()) {
    if (mux_ == nullptr) throw std::bad_alloc();
    const std::size_t frame_bytes =
        4 * static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    const int workers = workers_for(4 * frame_bytes);
    images_ = std::make_unique<InOrder<Image>>(
        workers, std::vector<Image>(2 * static_cast<std::size_t>(workers)),
        [this](Image& image) { put(image, static_cast<int>(changes_.take_duration())); });
}

WebpWriter::~WebpWriter() {
    images_.reset();
    WebPMuxDelete(mux_);
}

void WebpWriter::add(const RgbImage& frame, int duration_ms) {
    std::optional<FrameChange> change = changes_.add(frame, duration_ms);
    if (!change) return;
    images_->add([change = std::move(*change)](Image& image, int) { image = encode(change); });
}

void WebpWriter::put(const Image& image, int duration_ms) {
    WebPMuxFrameInfo frame{};
    frame.bitstream = {image.bytes.data(), image.bytes.size()};
    frame.x_offset = image.rect.x;
    frame.y_offset = image.rect.y;
    frame.duration = duration_ms;
    frame.id = WEBP_CHUNK_ANMF;
    frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
    frame.blend_method = image.blend ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
    const WebPMuxError error = WebPMuxPushFrame(mux_, &frame, 1);
    if (error == WEBP_MUX_MEMORY_ERROR) throw std::bad_alloc();
    if (error != WEBP_MUX_OK)
        throw Failure("cannot assemble the WebP: libwebp's error " + std::to_string(error));
}

void WebpWriter::finish() {
    images_->drain();
    // Black behind the first image, which covers the whole canvas; a loop count of 0 plays for
    // ever, 1 once.
    const WebPMuxAnimParams animation{0xff000000U, loop_ ? 0 : 1};
    WebPData file;
    WebPDataInit(&file);
    WebPMuxError error = WebPMuxSetAnimationParams(mux_, &animation);
    if (error == WEBP_MUX_OK) error = WebPMuxAssemble(mux_, &file);
    if (error == WEBP_MUX_MEMORY_ERROR) throw std::bad_alloc();
    if (error != WEBP_MUX_OK)
        throw Failure("cannot assemble the WebP: libwebp's error " + std::to_string(error));
    try {
        output_->write({file.bytes, file.size});
    } catch (...) {
        WebPDataClear(&file);
        throw;
    }
    WebPDataClear(&file);
}

} // namespace player
