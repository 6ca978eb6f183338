#include "platform/gtk/GtkPicture.h"

#include <stdexcept>

namespace VelmoraBundle::gtk {

std::shared_ptr<const GtkPicture> GtkPicture::Load(const std::filesystem::path& file) {
    GErrorOut error;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), error.Out());
    if (!pixbuf) {
        throw std::runtime_error("Failed to load the picture " + file.string() + ": " + error.Message());
    }
    return std::make_shared<const GtkPicture>(pixbuf);
}

} // namespace VelmoraBundle::gtk
