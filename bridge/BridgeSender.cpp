#include "bridge/BridgeSender.h"

#include "common/UrlOrigin.h"

namespace VelmoraBundle {

bool MayUseBridge(const std::string& applicationFolderURL, const platform::RequestSender& sender) {
    return sender.MainView && sender.MainFrame && BelongsToApplication(applicationFolderURL, sender.URL);
}

} // namespace VelmoraBundle
