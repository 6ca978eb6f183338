#pragma once
// Owning handles for GLib objects and strings, so that every reference is released on every path.
#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace VelmoraBundle::gtk {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
// A strong reference to a GObject (floating references must be sunk before they are wrapped).
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// Collects a GError from an out-parameter: `GErrorOut error; f(error.Out())`.
class GErrorOut {
public:
    GErrorOut() = default;
    GErrorOut(const GErrorOut&) = delete;
    GErrorOut& operator=(const GErrorOut&) = delete;
    ~GErrorOut() {
        if (slot) {
            g_error_free(slot);
        }
    }
    GError** Out() { return &slot; }
    explicit operator bool() const { return slot != nullptr; }
    std::string Message() const { return slot && slot->message ? slot->message : ""; }
    const GError* get() const { return slot; }

private:
    GError* slot = nullptr;
};

// Hands a C++ value to GLib as callback data that GLib frees with DeleteOwned<T> when the
// callback or source goes away.
template <typename T, typename... Args> gpointer NewOwned(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...).release();
}
template <typename T> void DeleteOwned(gpointer data) {
    std::unique_ptr<T> owned(static_cast<T*>(data));
}

} // namespace VelmoraBundle::gtk
