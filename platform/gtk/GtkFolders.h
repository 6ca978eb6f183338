#pragma once
// The special folders with the desktop's own (possibly localised) desktop and documents folders.
#include "platform/posix/PosixFolders.h"

namespace VelmoraBundle::gtk {

class GtkFolders final : public posix::PosixFolders {
public:
    // The XDG user directories as GLib reads them; the POSIX defaults where none is set.
    std::filesystem::path Desktop() override;
    std::filesystem::path Documents() override;
};

} // namespace VelmoraBundle::gtk
