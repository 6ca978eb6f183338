#pragma once
// A picture held as a GdkPixbuf.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <memory>

#include "platform/Controls.h"
#include "platform/gtk/GLibHandles.h"

namespace VelmoraBundle::gtk {

class GtkPicture final : public platform::Picture {
public:
    // Takes over the reference.
    explicit GtkPicture(GdkPixbuf* pixbuf) : pixbuf(pixbuf) {}
    // Raises a runtime error naming the file when it cannot be read as a picture.
    static std::shared_ptr<const GtkPicture> Load(const std::filesystem::path& file);

    int Width() const override { return gdk_pixbuf_get_width(pixbuf.get()); }
    int Height() const override { return gdk_pixbuf_get_height(pixbuf.get()); }
    GdkPixbuf* Pixbuf() const { return pixbuf.get(); }

private:
    GObjectPtr<GdkPixbuf> pixbuf;
};

} // namespace VelmoraBundle::gtk
