// A PNG as the SVG renderer writes it (8 bits a channel, RGB or RGBA, not interlaced),
// read back to the colour of each pixel, so that a test can look at a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// "#0072B2" as a colour.
Rgb ColourOf(const std::string& hex);
std::string HexOf(const Rgb& colour);

class PngImage {
public:
    // Reads `path`; false (with `error` set) for a file this reader does not take.
    bool Read(const std::string& path, std::string& error);
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    // The pixel at x, y over white (an alpha below 255 blends towards white).
    Rgb At(double x, double y) const;

private:
    uint32_t width_ = 0, height_ = 0;
    uint32_t channels_ = 0;
    std::vector<uint8_t> pixels_;  // rows without their filter bytes
};

}  // namespace testing_support
