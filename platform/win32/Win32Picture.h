#pragma once
// Pictures through GDI+, which reads PNG, JPEG, BMP and GIF and draws them scaled with their
// transparency.
#include "WindowsApi.h"

#include <filesystem>
#include <memory>

#include "platform/Controls.h"
#include "platform/Image.h"

namespace Gdiplus {
class Bitmap;
}

namespace VelmoraBundle::win32 {

// Starts GDI+ for the process on its first call. It is never shut down: pictures live as long
// as the process, past every window that shows them.
void GdiPlusStart();

class Win32Picture final : public platform::Picture {
public:
    explicit Win32Picture(std::unique_ptr<Gdiplus::Bitmap> bitmap);
    ~Win32Picture() override;
    int Width() const override;
    int Height() const override;
    Gdiplus::Bitmap& Bitmap() const { return *bitmap; }

private:
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
};

// Raises a runtime error with the file's name when it is no picture GDI+ can read.
std::shared_ptr<const Win32Picture> LoadPictureFile(const std::filesystem::path& file);

// The picture's pixels as 8-bit RGBA, top row first.
platform::Image PictureImage(const Win32Picture& picture);

// An icon of the picture for the notification area and title bars; null when it cannot be made.
HICON PictureIcon(const Win32Picture& picture);

} // namespace VelmoraBundle::win32
