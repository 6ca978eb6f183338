#pragma once
// The settings database "data.db" of the data folder: its one connection, the schema migration and
// the settings store on its `config` table.
//
// The connection passes through three states: none (before the first connect, or after locating
// the file failed, so the next use connects again), present but not open (opening or creating
// failed; reads give their defaults and writes are dropped from then on), and open.
//
// The loader thread and the user-interface thread share the one connection: a single mutex
// serialises every use of it, connecting included, so two threads that find no connection make
// only one.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/SystemLog.h"
#include "storage/SettingValue.h"
#include "storage/Sqlite.h"

namespace VelmoraBundle {

class SettingsDatabase {
public:
    // schemaUpdates: the schema-update list as JSON text, an array of {"version", "sql"} entries.
    SettingsDatabase(std::filesystem::path dataFolder, platform::SystemLog& log, std::int64_t schemaVersion,
                     std::string schemaUpdates);
    SettingsDatabase(const SettingsDatabase&) = delete;
    SettingsDatabase& operator=(const SettingsDatabase&) = delete;

    // Opens "data.db", or creates it with its table and version stamp, brings it to the schema
    // version and switches it to write-ahead logging. A no-op once a connection exists. Failures
    // to locate, open or create the file are logged; those of the migration's checkpoint and
    // backup, its revert and the switch to WAL propagate.
    void Connect();
    // Brings an open file below the schema version up to it (see Connect).
    void SchemaUpdate();

    // The stored text of the setting, or the default unchanged when there is none or the database
    // cannot answer. Connects first when there is no connection.
    SettingValue Read(const std::string& name, const SettingValue& defaultValue);
    // Stores the value under the name; database failures drop it silently. Connects first when
    // there is no connection.
    void Write(const std::string& name, const SettingValue& value);

    std::filesystem::path File() const { return dataFolder / "data.db"; }
    // Whether a connection exists, and whether it is open.
    bool HasConnection() const;
    bool IsOpen() const;

    // How long the revert waits for "data.db" to disappear before it gives up.
    static constexpr int deleteWaitMilliseconds = 3000;

private:
    void connectLocked();
    void schemaUpdateLocked();
    void revert(const std::filesystem::path& backup);

    std::filesystem::path dataFolder;
    platform::SystemLog& log;
    std::int64_t schemaVersion;
    std::string schemaUpdates;

    mutable std::mutex mutex;
    std::optional<sqlite::Connection> connection;
};

// The statement that creates the settings table.
extern const char* const settingsTableStatement;

// The name of the backup copy a migration makes: "backup_" and the local date and time of the
// moment, "YYYY-MM-DD HH.MM.SS" (a name every system's files allow), then ".db".
std::string DatabaseBackupName(std::time_t moment);

} // namespace VelmoraBundle
