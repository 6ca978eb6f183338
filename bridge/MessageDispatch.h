#pragma once
// The dispatch of a bridge message by its name: which handler it reaches, how its payload is read,
// which faults end it silently, and the replies that the dispatch itself sends (the setting read)
// through a reply sink. It knows nothing of the view: the view hands it its handlers.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Json.h"
#include "storage/SettingValue.h"

namespace VelmoraBundle {

class LocalFiles;

// Where a message's work goes; the view forwards each to its own member.
class MessageHandlers {
public:
    virtual ~MessageHandlers() = default;
    virtual void WindowChanged(bool modified) = 0;
    virtual SettingValue SettingRead(const std::string& name, const SettingValue& defaultValue) = 0;
    virtual void SettingWrite(const std::string& name, const SettingValue& value) = 0;
    virtual void Quit(std::int64_t status) = 0;
    virtual void FileSelect(const Json& payload) = 0;
    virtual void FileSaveDialog(const Json& payload) = 0;
    virtual void FolderSelect(const Json& payload) = 0;
    virtual void MessageDialog(const Json& payload) = 0;
    virtual void WindowMessage(const std::string& command) = 0;
    // File work whose result is the reply `name`: done and answered wherever the handler likes.
    virtual void FileWork(const std::string& name, std::function<Json(const LocalFiles&)> work) = 0;
    // A file read answered "internal_fileRead"; by default file work whose reply is LocalFiles'
    // Read. A handler may answer it another way (the content as bytes).
    virtual void FileRead(const std::string& path);
    // A name the host does not know, as it arrived.
    virtual void Other(const std::string& name, const Json& payload) = 0;
};

// Sends one reply to the page.
using ReplySink = std::function<void(const std::string& name, const Json& data)>;

// Dispatches the message. Errors of the JSON kind while the rows of settings, reads and listings
// read their payload end the message silently; every other fault (a missing member, a payload of
// the wrong kind) leaves as the exception it is.
void DispatchMessage(MessageHandlers& handlers, const ReplySink& reply, const std::string& name,
                     Json payload);

} // namespace VelmoraBundle
