#include "player/export/webp_writer.h"

#include "player/os/failure.h"
#include "player/os/worker_pool.h"

#include <webp/encode.h>
#include <webp/mux.h>

namespace player {

namespace {

constexpr int max_duration_ms = (1 << 24) - 1;
// libwebp's effort for lossless images: chosen by measurement (bench/exports.sh) for size
// within the time the GIF takes.
constexpr float lossless_effort = 50;
constexpr int lossless_method = 2;

// libwebp's writer into memory: no memory is libwebp's error of a failed write.
int append_to_vector(const uint8_t* bytes, std::size_t length, const WebPPicture* picture) {
    try {
        auto* out = static_cast<std::vector<uint8_t>*>(picture->custom_ptr);
        out->insert(out->end(), bytes, bytes + length);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// The changed pixels as a still lossless WebP, every colour exact. (Blending the unchanged ones
// in as transparent ones measured larger or at most 3 % smaller, for twice the time.)
WebpWriter::Image encode(const FrameChange& change) {
    WebPConfig config;
    if (WebPConfigInit(&config) == 0) throw Failure("cannot encode a WebP: libwebp's version");
    config.lossless = 1;
    config.quality = lossless_effort;
    config.method = lossless_method;
    config.exact = 1;
    const std::size_t count = change.after.pixels.size() / 3;
    const uint8_t* rgb = change.after.pixels.data();
    std::vector<uint32_t> argb(count);
    for (std::size_t i = 0; i < count; ++i, rgb += 3)
        argb[i] = 0xff000000U | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | uint32_t{rgb[2]};
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = change.rect.width;
    picture.height = change.rect.height;
    picture.argb = argb.data();
    picture.argb_stride = change.rect.width;
    WebpWriter::Image image{change.rect, {}};
    picture.writer = append_to_vector;
    picture.custom_ptr = &image.bytes;
    const int encoded = WebPEncode(&config, &picture);
    const WebPEncodingError error = picture.error_code;
    WebPPictureFree(&picture); // only what the encoder made: the pixels are ours
    if (encoded == 0) {
        if (error == VP8_ENC_ERROR_OUT_OF_MEMORY) throw std::bad_alloc();
        throw Failure("cannot encode a WebP: libwebp's error " + std::to_string(error));
    }
    return image;
}

} // namespace

WebpWriter::WebpWriter(const OutputFile& output, Size size, bool loop)
    : output_(&output), loop_(loop), changes_(size, max_duration_ms, true),
      mux_(WebPMuxNew(), WebPMuxDelete) {
    if (mux_ == nullptr) throw std::bad_alloc();
    const std::size_t frame_bytes =
        4 * static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    const int workers = workers_for(4 * frame_bytes);
    images_ = std::make_unique<InOrder<Image>>(
        workers, std::vector<Image>(2 * static_cast<std::size_t>(workers)),
        [this](Image& image) { put(image, static_cast<int>(changes_.take_duration())); });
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
    frame.blend_method = WEBP_MUX_NO_BLEND;
    const WebPMuxError error = WebPMuxPushFrame(mux_.get(), &frame, 1);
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
    WebPMuxError error = WebPMuxSetAnimationParams(mux_.get(), &animation);
    if (error == WEBP_MUX_OK) error = WebPMuxAssemble(mux_.get(), &file);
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
