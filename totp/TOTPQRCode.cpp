// The enrolment URI as a QR code, drawn with zxing-cpp.
#include <new>
#include <stdexcept>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "totp/TOTP.h"

namespace VelmoraBundle {

std::optional<platform::Image> TOTP::ToQRCode(const std::string& first, const std::string& second, int width,
                                              int height) const {
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    ZXing::BitMatrix matrix;
    try {
        matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                     .encode(ToURI(first, second), width, height);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The encoder grows the picture beyond the asked size when the code needs more pixels;
    // shrinking it would make it unreadable, so that counts as not fitting.
    if (matrix.width() != width || matrix.height() != height) {
        return std::nullopt;
    }

    platform::Image image;
    image.Width = width;
    image.Height = height;
    image.Pixels.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t shade = matrix.get(x, y) ? 0 : 255;
            std::uint8_t* pixel = image.Pixel(x, y);
            pixel[0] = pixel[1] = pixel[2] = shade;
            pixel[3] = 255;
        }
    }
    return image;
}

} // namespace VelmoraBundle
