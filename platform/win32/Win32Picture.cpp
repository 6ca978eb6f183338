#include "Win32Picture.h"

#include <gdiplus.h>

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace VelmoraBundle::win32 {

void GdiPlusStart() {
    static std::once_flag started;
    std::call_once(started, [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
            throw std::runtime_error("GDI+ cannot be started");
        }
    });
}

Win32Picture::Win32Picture(std::unique_ptr<Gdiplus::Bitmap> bitmap) : bitmap(std::move(bitmap)) {}

Win32Picture::~Win32Picture() = default;

int Win32Picture::Width() const {
    return static_cast<int>(bitmap->GetWidth());
}

int Win32Picture::Height() const {
    return static_cast<int>(bitmap->GetHeight());
}

std::shared_ptr<const Win32Picture> LoadPictureFile(const std::filesystem::path& file) {
    GdiPlusStart();
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(file.wstring().c_str());
    if (bitmap->GetLastStatus() != Gdiplus::Ok || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0) {
        const std::u8string name = file.u8string();
        throw std::runtime_error("The picture " + std::string(name.begin(), name.end()) + " cannot be read");
    }
    return std::make_shared<Win32Picture>(std::move(bitmap));
}

platform::Image PictureImage(const Win32Picture& picture) {
    platform::Image image;
    Gdiplus::Rect whole(0, 0, picture.Width(), picture.Height());
    Gdiplus::BitmapData data{};
    if (picture.Bitmap().LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) !=
        Gdiplus::Ok) {
        return image;
    }
    image.Width = static_cast<int>(data.Width);
    image.Height = static_cast<int>(data.Height);
    image.Pixels.resize(static_cast<std::size_t>(image.Width) * image.Height * 4);
    for (int y = 0; y < image.Height; ++y) {
        const auto* row =
            static_cast<const std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride;
        for (int x = 0; x < image.Width; ++x) {
            const std::uint8_t* bgra = row + x * 4;
            std::uint8_t* rgba = image.Pixel(x, y);
            rgba[0] = bgra[2];
            rgba[1] = bgra[1];
            rgba[2] = bgra[0];
            rgba[3] = bgra[3];
        }
    }
    picture.Bitmap().UnlockBits(&data);
    return image;
}

HICON PictureIcon(const Win32Picture& picture) {
    HICON icon = nullptr;
    return picture.Bitmap().GetHICON(&icon) == Gdiplus::Ok ? icon : nullptr;
}

} // namespace VelmoraBundle::win32
