/*
 * Decodes an 8-bit RGB or RGBA PNG into memory and gives the colour at a point, as it looks on
 * white. Read walks the chunks, joins the IDAT data, inflates it with zlib and undoes the row
 * filters into pixels_. The width, height and channel count taken from IHDR drive the unfiltering
 * and later the lookups in At, so At needs a Read that returned true. Chunk checksums are skipped,
 * not compared.
 */
#include "png_image.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testing_support {

namespace {

uint32_t BigEndian(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // The cast keeps bytes from 80h up from being sign-extended where char is signed. The caller
    // makes sure that four bytes are there.
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

bool Inflate(const std::string& compressed, std::vector<uint8_t>& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    // Each pass appends only what inflate produced. Input that ends early stops the loop with an
    // error status, so only a complete stream returns true.
    while (status == Z_OK) {
        uint8_t chunk[65536];
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

uint8_t Paeth(int a, int b, int c) {
    // Ties prefer a, then b, then c. For a=10, b=20, c=12, p is 18 and the distances are 8, 2 and
    // 6, so b is chosen.
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes each row's filter (none, sub, up, average, Paeth) in place of `raw`.
bool Unfilter(const std::vector<uint8_t>& raw, uint32_t height, size_t stride, size_t bpp, std::vector<uint8_t>& out) {
    // Every raw row has a filter byte in front: 100 RGB pixels make a stride of 300 but take 301
    // bytes.
    if (raw.size() < height * (stride + 1)) return false;
    out.assign(height * stride, 0);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* row = &out[y * stride];
        const uint8_t* up = y > 0 ? &out[(y - 1) * stride] : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            // Left, upper and upper-left neighbours come from rows already restored in `out`, so
            // rows and bytes must be done in order. Neighbours outside the image count as 0.
            const int a = i >= bpp ? row[i - bpp] : 0, b = up ? up[i] : 0, c = up && i >= bpp ? up[i - bpp] : 0;
            const int predictor = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2
                                                                                                  : Paeth(a, b, c);
            if (filter > 4) return false;
            // The sum wraps at 256 as PNG filters require: 200 + 100 gives 44.
            row[i] = static_cast<uint8_t>(in[i] + predictor);
        }
    }
    return true;
}

}  // namespace

Rgb ColourOf(const std::string& hex) {
    // Skips the leading '#', so "#FF8000" gives 255, 128, 0.
    const unsigned long v = std::strtoul(hex.c_str() + 1, nullptr, 16);
    return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

std::string HexOf(const Rgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

bool PngImage::Read(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return error = path + ": not a PNG", false;
    std::string data;
    // A chunk has 12 bytes besides its data: length, type and checksum.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        const uint32_t length = BigEndian(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        if (at + 12 + length > bytes.size()) break;
        if (type == "IHDR") {
            width_ = BigEndian(bytes, at + 8);
            height_ = BigEndian(bytes, at + 12);
            const uint8_t depth = static_cast<uint8_t>(bytes[at + 16]), colour = static_cast<uint8_t>(bytes[at + 17]);
            if (depth != 8 || (colour != 2 && colour != 6) || bytes[at + 20] != 0)
                return error = path + ": not 8-bit RGB(A) without interlace", false;
            channels_ = colour == 6 ? 4 : 3;
        }
        // One zlib stream may be split over several IDAT chunks, so they are joined before
        // inflating.
        if (type == "IDAT") data += bytes.substr(at + 8, length);
        at += 12 + length;
    }
    std::vector<uint8_t> raw;
    if (channels_ == 0 || !Inflate(data, raw)) return error = path + ": no image data", false;
    if (!Unfilter(raw, height_, size_t{width_} * channels_, channels_, pixels_)) return error = path + ": bad rows", false;
    return true;
}

Rgb PngImage::At(double x, double y) const {
    const size_t px = static_cast<size_t>(x), py = static_cast<size_t>(y);
    if (px >= width_ || py >= height_) return {};
    const uint8_t* p = &pixels_[(py * width_ + px) * channels_];
    const int alpha = channels_ == 4 ? p[3] : 255;
    // Blends over white and rounds to nearest: black at alpha 128 gives (0 + 32385 + 127) / 255 =
    // 127. At alpha 255 the value is unchanged.
    const auto over = [&](uint8_t v) { return static_cast<uint8_t>((v * alpha + 255 * (255 - alpha) + 127) / 255); };
    return {over(p[0]), over(p[1]), over(p[2])};
}

}  // namespace testing_support
