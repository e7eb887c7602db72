/*
 * Tests whether image bytes hold up as the kind the caller names, and gives the pixel size, or
 * nothing if they do not. PNG, JPEG and WebP are decoded in full by their libraries and the pixels
 * thrown away, so damage deep in the data shows. GIF is only walked block by block, without
 * unpacking its pixels, and SVG is only searched for its tags. The kind can be derived from a
 * path's extension, which does not look at the content.
 */
#include "pipeline/ImageDecoding.h"

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

namespace pelorin {

namespace {

using PixelSize = ImageDecoding::PixelSize;

std::optional<PixelSize> pngSize(std::string_view bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // Must be set before the buffer is sized, because PNG_IMAGE_SIZE depends on the format. RGBA
    // takes 4 bytes per pixel, so a 10 by 5 image needs 200 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    const PixelSize size{image.width, image.height};
    // A row stride of 0 means rows packed without gaps, which matches the buffer's size.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Warnings (a bad ancillary chunk's CRC, say) still give pixels; a
    // truncated or damaged image data stream is an error above.
    return size;
}

// The manager has to stay the first member: libjpeg keeps a pointer to it alone, and jpegFail
// casts that pointer back to the whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that this handler does not return, and its default one ends the process. The
// jump lands at the setjmp in jpegSize, which then returns 1.
void jpegFail(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::longjmp(errors->jump, 1);
}

// Counts warnings (a message level of -1) without printing anything.
void jpegQuiet(j_common_ptr info, int level) {
    // Levels from 0 up are trace messages and are dropped.
    if (level < 0) ++info->err->num_warnings;
}

// A premature end of the data is only a warning to libjpeg (it pads the
// image with grey); here it makes the image invalid.
struct JpegState {
    JpegErrors errors;
    jpeg_decompress_struct info;
};

std::optional<PixelSize> jpegSize(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    // The decoder's state lives on the heap, so what libjpeg changes in it after setjmp is still
    // defined after the jump back.
    auto state = std::make_unique<JpegState>();
    jpeg_decompress_struct& info = state->info;
    std::vector<JSAMPLE> row;
    // jpeg_std_error fills in the default handlers, so the two replacements must follow it, and
    // all of it must precede jpeg_create_decompress, which can already report an error.
    info.err = jpeg_std_error(&state->errors.manager);
    state->errors.manager.error_exit = jpegFail;
    state->errors.manager.emit_message = jpegQuiet;
    // Reached a second time when jpegFail jumps; no libjpeg call that can fail may come before it.
    if (setjmp(state->errors.jump)) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_start_decompress(&info);
    // The output width and component count are valid only after jpeg_start_decompress. One row is
    // enough, as each overwrites the last: 100 pixels of 3 components take 300 bytes.
    row.resize(static_cast<std::size_t>(info.output_width) * info.output_components);
    JSAMPROW rows[1] = {row.data()};
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
    const PixelSize size{info.output_width, info.output_height};
    // Warnings count as damage: JWRN_JPEG_EOF (data ended early) and the
    // like mean the pixels were made up.
    const long warnings = state->errors.manager.num_warnings;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (warnings > 0) return std::nullopt;
    return size;
}

// Walks the blocks of a GIF: header, logical screen, colour tables,
// extensions and images with their data sub-blocks, up to the trailer.
std::optional<PixelSize> gifSize(std::string_view bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n < 13 || (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a")) return std::nullopt;
    // Sizes are stored low byte first: 0x40 followed by 0x01 gives 64 + 256 = 320.
    const PixelSize size{b[6] | (b[7] << 8), b[8] | (b[9] << 8)};
    std::size_t at = 13;
    // The top bit announces a global colour table, and the low three bits its size: 7 means 2 to
    // the power of 8, or 256 colours of 3 bytes, so 768 bytes are skipped.
    if (b[10] & 0x80) at += std::size_t{3} * (std::size_t{1} << ((b[10] & 7) + 1));
    // Each sub-block is a length byte and that many data bytes; a length of 0 ends the chain. A
    // length may carry the position past the end, which the loop condition catches before the next
    // read.
    auto skipSubBlocks = [&]() -> bool {
        while (at < n) {
            const std::size_t length = b[at++];
            if (length == 0) return true;
            at += length;
        }
        return false;
    };
    int images = 0;
    while (at < n) {
        const unsigned char introducer = b[at++];
        // The trailer counts only after at least one complete image.
        if (introducer == 0x3B) return images > 0 ? std::optional<PixelSize>(size) : std::nullopt;
        if (introducer == 0x21) {
            if (at >= n) return std::nullopt;
            ++at;  // the label
            if (!skipSubBlocks()) return std::nullopt;
        } else if (introducer == 0x2C) {
            // The position is already past the introducer. Nine bytes follow: left, top, width and
            // height of 2 bytes each, then the flags, so the width starts at offset 4.
            if (at + 9 > n) return std::nullopt;
            const int width = b[at + 4] | (b[at + 5] << 8);
            const int height = b[at + 6] | (b[at + 7] << 8);
            const unsigned char flags = b[at + 8];
            at += 9;
            if (width == 0 || height == 0) return std::nullopt;
            if (flags & 0x80) at += std::size_t{3} * (std::size_t{1} << ((flags & 7) + 1));
            // Also catches a local colour table that reaches past the end of the data.
            if (at >= n) return std::nullopt;
            const unsigned char minimumCodeSize = b[at++];
            // LZW codes in a GIF start one bit wider than this value and may have at most 12 bits,
            // so 11 is the largest possible.
            if (minimumCodeSize < 2 || minimumCodeSize > 11) return std::nullopt;
            if (!skipSubBlocks()) return std::nullopt;
            ++images;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;  // no trailer: cut short
}

std::optional<PixelSize> webpSize(std::string_view bytes) {
    WebPBitstreamFeatures features;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.empty() || WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) return std::nullopt;
    if (!features.has_animation) {
        int width = 0, height = 0;
        // The library allocates the pixels, so they go back through WebPFree.
        uint8_t* pixels = WebPDecodeRGBA(data, bytes.size(), &width, &height);
        if (!pixels) return std::nullopt;
        WebPFree(pixels);
        return PixelSize{width, height};
    }
    WebPData whole{data, bytes.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return std::nullopt;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&whole, &options);
    if (!decoder) return std::nullopt;
    WebPAnimInfo info;
    bool ok = WebPAnimDecoderGetInfo(decoder, &info) && info.frame_count > 0;
    // Every frame is decoded, since a later one may be damaged while the first is intact. The
    // frame memory belongs to the decoder and is not freed here.
    while (ok && WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* frame = nullptr;
        int timestamp = 0;
        ok = WebPAnimDecoderGetNext(decoder, &frame, &timestamp);
    }
    WebPAnimDecoderDelete(decoder);
    if (!ok) return std::nullopt;
    return PixelSize{info.canvas_width, info.canvas_height};
}

// A text search, not a parse: a zero byte rules the data out, and an opening tag needs either a
// closing tag or a "/>" after it. No dimensions are read, so 0 by 0 here means accepted with
// unknown size.
std::optional<PixelSize> svgSize(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
    const std::size_t open = bytes.find("<svg");
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = bytes.rfind("</svg>");
    const bool selfClosed = bytes.find("/>", open) != std::string_view::npos;
    if (close == std::string_view::npos && !selfClosed) return std::nullopt;
    return PixelSize{0, 0};
}

}  // namespace

std::optional<PixelSize> ImageDecoding::decodedSize(std::string_view bytes, Kind kind) {
    switch (kind) {
        case Kind::png:
            return pngSize(bytes);
        case Kind::jpeg:
            return jpegSize(bytes);
        case Kind::gif:
            return gifSize(bytes);
        case Kind::webp:
            return webpSize(bytes);
        case Kind::svg:
            return svgSize(bytes);
    }
    return std::nullopt;
}

std::optional<ImageDecoding::Kind> ImageDecoding::kindForPath(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // Folds only ASCII letters, independent of the locale, so "Photo.JPG" is taken as JPEG.
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == ".png") return Kind::png;
    if (extension == ".jpg" || extension == ".jpeg") return Kind::jpeg;
    if (extension == ".gif") return Kind::gif;
    if (extension == ".webp") return Kind::webp;
    if (extension == ".svg") return Kind::svg;
    return std::nullopt;
}

}  // namespace pelorin
