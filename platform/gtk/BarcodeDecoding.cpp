/*
 * Reads the text of a barcode with zxing-cpp, from raw pixels or from a picture file. The file
 * route loads the picture as a GdkPixbuf and passes its pixels and layout to the pixel route, so
 * the checks and search hints there apply to both.
 */
#include "platform/gtk/BarcodeDecoding.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

// Results as UTF-8 text.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "platform/gtk/GLibHandles.h"

namespace VelmoraBundle::gtk {

std::optional<std::string> DecodeBarcode(const std::uint8_t* pixels, int width, int height, int rowStride,
                                         int channels) {
    if (!pixels || width <= 0 || height <= 0 || (channels != 3 && channels != 4)) {
        return std::nullopt;
    }
    // The view borrows the pixels, so they must live until the read ends. The stride is passed
    // because rows may be padded: 5 RGB pixels fill 15 bytes, perhaps of 16.
    const ZXing::ImageView image(
        pixels, width, height, channels == 3 ? ZXing::ImageFormat::RGB : ZXing::ImageFormat::RGBX, rowStride);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(image, hints);
    if (!result.isValid()) {
        return std::nullopt;
    }
    return result.text();
}

std::optional<std::string> DecodeBarcodeFile(const std::filesystem::path& file) {
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_file(file.c_str(), nullptr));
    if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8) {
        return std::nullopt;
    }
    return DecodeBarcode(gdk_pixbuf_read_pixels(pixbuf.get()), gdk_pixbuf_get_width(pixbuf.get()),
                         gdk_pixbuf_get_height(pixbuf.get()), gdk_pixbuf_get_rowstride(pixbuf.get()),
                         gdk_pixbuf_get_n_channels(pixbuf.get()));
}

} // namespace VelmoraBundle::gtk
