#pragma once
// Desktop services through GIO: the default browser and applications, and file types.
#include "platform/Desktop.h"

namespace VelmoraBundle::gtk {

// OpenURL and OpenFile belong to the user-interface thread.
class GtkDesktop final : public platform::Desktop {
public:
    bool OpenURL(const std::string& url) override;
    bool OpenFile(const std::filesystem::path& file) override;
    // By the file's name first; by its first bytes when the name leaves it uncertain. Folders
    // are "inode/directory"; a type without a MIME name is "application/octet-stream".
    std::string GuessMimeType(const std::string& file, platform::FileKind kind) override;
    platform::OperatingSystemVersion SystemVersion() override;
};

} // namespace VelmoraBundle::gtk
