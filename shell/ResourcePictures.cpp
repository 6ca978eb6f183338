#include "shell/ResourcePictures.h"

#include <map>
#include <mutex>

namespace VelmoraBundle {

std::shared_ptr<const platform::Picture> ResourcePicture(platform::Controls& controls,
                                                         const std::filesystem::path& resources,
                                                         const std::string& name) {
    // The pictures live as long as the process, past every window that shows them.
    static std::map<std::filesystem::path, std::shared_ptr<const platform::Picture>> loaded;
    static std::mutex mutex;
    const std::filesystem::path file = resources / name;
    std::lock_guard lock(mutex);
    auto found = loaded.find(file);
    if (found == loaded.end()) {
        found = loaded.emplace(file, controls.LoadPicture(file)).first;
    }
    return found->second;
}

} // namespace VelmoraBundle
