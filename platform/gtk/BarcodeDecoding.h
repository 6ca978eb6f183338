#pragma once
// Decoding barcodes in pictures with zxing-cpp.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace VelmoraBundle::gtk {

// The text of the first code found in 8-bit RGB (channels 3) or RGBA (channels 4) pixels.
std::optional<std::string> DecodeBarcode(const std::uint8_t* pixels, int width, int height, int rowStride,
                                         int channels);

// The text of the first code in a picture file; nothing when the file is no readable picture
// or shows no code.
std::optional<std::string> DecodeBarcodeFile(const std::filesystem::path& file);

} // namespace VelmoraBundle::gtk
