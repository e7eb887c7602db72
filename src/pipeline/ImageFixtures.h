#pragma once
// For tests: small images of every kind the image steps take, written with
// the real encoders (libpng, libjpeg) or byte by byte (GIF), and the pixel
// size a real decoder reads back from an image (cwebp decodes PNG and JPEG,
// gif2webp every frame of a GIF, webpmux and dwebp a WebP).
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "pipeline/ToolRunner.h"

namespace pelorin::testing {

// A smooth picture with a little noise: optimisers find something to save
// without being able to make it vanish.
inline std::vector<std::uint8_t> fixturePixels(int width, int height, int channels, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * channels];
            const int noise = static_cast<int>(random() % 9) - 4;
            p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / width + noise, 0, 255));
            if (channels > 1) p[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / height + noise, 0, 255));
            if (channels > 2) p[2] = static_cast<std::uint8_t>(std::clamp(128 + noise * 3, 0, 255));
            if (channels > 3) p[3] = static_cast<std::uint8_t>((x / 8 + y / 8) % 2 ? 255 : 64);
        }
    return pixels;
}

// A PNG stored without compression by default (so a lossless optimiser
// saves a lot), RGBA when `alpha`, else RGB, with a text chunk to strip.
inline bool writePNG(const std::filesystem::path& path, int width, int height, bool alpha, int level = 0) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const int channels = alpha ? 4 : 3;
    const std::vector<std::uint8_t> pixels = fixturePixels(width, height, channels);
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("made for a test");
    png_set_text(png, info, &text, 1);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, &pixels[static_cast<std::size_t>(y) * width * channels]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// A JPEG of quality 95 with a comment marker, baseline or progressive.
inline bool writeJPEG(const std::filesystem::path& path, int width, int height, bool progressive) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    info.optimize_coding = FALSE;
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const char* comment = "made for a test, and a long comment to strip away again";
    jpeg_write_marker(&info, JPEG_COM, reinterpret_cast<const JOCTET*>(comment),
                      static_cast<unsigned>(std::char_traits<char>::length(comment)));
    std::vector<std::uint8_t> pixels = fixturePixels(width, height, 3);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &pixels[static_cast<std::size_t>(info.next_scanline) * width * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

// Whether a JPEG file is progressive (a real decoder's answer).
inline std::optional<bool> isProgressiveJPEG(const std::filesystem::path& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    const bool progressive = jpeg_has_multiple_scans(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return progressive;
}

// An animated GIF of `frames` frames with a 256-colour table, its image
// data stored with the least compression LZW allows (a clear code every
// few codes), looping forever.
inline std::string gifBytes(int width, int height, int frames) {
    std::string out = "GIF89a";
    auto u16 = [&](int v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    u16(width);
    u16(height);
    out += static_cast<char>(0xF7);  // global colour table of 256 entries
    out += '\0';
    out += '\0';
    for (int i = 0; i < 256; ++i) {
        out += static_cast<char>(i);
        out += static_cast<char>(255 - i);
        out += static_cast<char>((i * 7) & 0xFF);
    }
    out += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
    out += std::string("\0\0\0", 3);
    std::mt19937 random(11);
    for (int f = 0; f < frames; ++f) {
        out += "\x21\xF9\x04\x04";
        u16(10);
        out += std::string("\0\0", 2);
        out += '\x2C';
        u16(0);
        u16(0);
        u16(width);
        u16(height);
        out += '\0';
        out += '\x08';
        std::string data;
        std::uint32_t bits = 0;
        int count = 0;
        auto emit = [&](int code) {
            bits |= static_cast<std::uint32_t>(code) << count;
            count += 9;
            while (count >= 8) {
                data += static_cast<char>(bits & 0xFF);
                bits >>= 8;
                count -= 8;
            }
        };
        int sinceClear = 0;
        emit(256);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (sinceClear == 200) {
                    emit(256);
                    sinceClear = 0;
                }
                emit(((x + f * 16) / 4 + y / 4 + static_cast<int>(random() % 2)) & 0xFF);
                ++sinceClear;
            }
        emit(257);
        if (count > 0) data += static_cast<char>(bits & 0xFF);
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, data.size() - at);
            out += static_cast<char>(n);
            out += data.substr(at, n);
        }
        out += '\0';
    }
    out += '\x3B';
    return out;
}

// An SVG with an XML declaration, comments, editor metadata, a title, a
// script and numbers written long.
inline std::string svgText() {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<!-- Created with a drawing program -->
<svg xmlns="http://www.w3.org/2000/svg" xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" width="120" height="80" viewBox="0 0 120 80">
  <metadata>
    <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
      <rdf:Description rdf:about="drawing"/>
    </rdf:RDF>
  </metadata>
  <sodipodi:namedview pagecolor="#ffffff" bordercolor="#666666"/>
  <title>Fixture</title>
  <script type="text/javascript"><![CDATA[ document.title = "scripted"; ]]></script>
  <g fill="#ff0000" stroke="none">
    <rect x="10.000000" y="10.000000" width="40.000000" height="30.000000"/>
    <circle cx="80.000000" cy="40.000000" r="20.000000" fill="#00ff00"/>
  </g>
</svg>
)";
}

// What a real decoder says of an image: its pixel size and, for GIF and
// WebP, its number of frames. Nothing when it cannot decode the file.
struct DecodedImage {
    int width = 0;
    int height = 0;
    int frames = 1;
};

inline ToolRunner::Result runTool(const std::string& program, std::vector<std::string> arguments) {
    ToolRunner::Request request;
    request.executablePath = program;
    request.arguments = std::move(arguments);
    request.environment = {{"PATH", "/usr/bin:/bin"}};
    return ToolRunner::runBlocking(request);
}

inline std::optional<DecodedImage> decodeWebP(const std::filesystem::path& path) {
    const ToolRunner::Result info = runTool("/usr/bin/webpmux", {"-info", path.string()});
    std::smatch m;
    const std::string& text = info.standardOutput;
    if (info.terminationStatus != 0 ||
        !std::regex_search(text, m, std::regex(R"(Canvas size: (\d+) x (\d+))")))
        return std::nullopt;
    DecodedImage image{std::stoi(m[1]), std::stoi(m[2]), 1};
    std::smatch frames;
    if (std::regex_search(text, frames, std::regex(R"(Number of frames: (\d+))")))
        image.frames = std::stoi(frames[1]);
    if (image.frames == 1) {
        // A still image is decoded whole.
        if (runTool("/usr/bin/dwebp", {path.string(), "-o", "/dev/null"}).terminationStatus != 0)
            return std::nullopt;
    }
    return image;
}

inline std::optional<DecodedImage> decodeImage(const std::filesystem::path& path,
                                               const std::filesystem::path& scratch) {
    const std::string extension = path.extension().string();
    if (extension == ".webp") return decodeWebP(path);
    if (extension == ".gif") {
        // gif2webp decodes every frame of the GIF.
        const std::filesystem::path webp = scratch / (path.filename().string() + ".decoded.webp");
        if (runTool("/usr/bin/gif2webp", {"-quiet", path.string(), "-o", webp.string()}).terminationStatus !=
            0)
            return std::nullopt;
        return decodeWebP(webp);
    }
    const ToolRunner::Result r = runTool("/usr/bin/cwebp", {"-v", path.string(), "-o", "/dev/null"});
    std::smatch m;
    if (r.terminationStatus != 0 ||
        !std::regex_search(r.standardError, m, std::regex(R"(Dimension: (\d+) x (\d+))")))
        return std::nullopt;
    return DecodedImage{std::stoi(m[1]), std::stoi(m[2]), 1};
}

}  // namespace pelorin::testing
