#pragma once
// A picture in memory, independent of any toolkit: rows of 8-bit RGBA pixels, top row first.
#include <cstdint>
#include <vector>

namespace VelmoraBundle::platform {

struct Image {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels; // Width * Height * 4 bytes, R G B A

    std::uint8_t* Pixel(int x, int y) { return Pixels.data() + (static_cast<size_t>(y) * Width + x) * 4; }
    const std::uint8_t* Pixel(int x, int y) const {
        return Pixels.data() + (static_cast<size_t>(y) * Width + x) * 4;
    }
};

} // namespace VelmoraBundle::platform
