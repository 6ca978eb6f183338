#include "storage/SettingsDatabase.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <type_traits>
#include <variant>

#include "common/JsonAccess.h"
#include "platform/Errors.h"
#include "platform/LocalTime.h"
#include "platform/Paths.h"

namespace VelmoraBundle {

const char* const settingsTableStatement = "CREATE TABLE IF NOT EXISTS \"config\" (\n"
                                           "\t\"id\"\tINTEGER UNIQUE,\n"
                                           "\t\"name\"\tTEXT NOT NULL UNIQUE,\n"
                                           "\t\"value\"\tTEXT NOT NULL,\n"
                                           "\tPRIMARY KEY(\"id\" AUTOINCREMENT)\n"
                                           ");";

namespace {

IOError fileError(const std::error_code& error, const std::string& what, const std::filesystem::path& item) {
    return IOError(error.value(), what + " \"" + platform::Utf8FromPath(item) + "\": " + error.message());
}

// A missing file counts as removed.
void removeFile(const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::remove(file, error);
    if (error) {
        throw fileError(error, "Cannot delete", file);
    }
}

bool fileExists(const std::filesystem::path& file) {
    std::error_code error;
    bool exists = std::filesystem::exists(file, error);
    if (error) {
        throw fileError(error, "Cannot locate", file);
    }
    return exists;
}

// Integers bind as 64-bit integers, booleans as 1 or 0, the empty value as NULL.
void bindValue(sqlite::Statement& statement, int index, const SettingValue& value) {
    std::visit(
        [&](const auto& alternative) {
            using Type = std::decay_t<decltype(alternative)>;
            if constexpr (std::is_same_v<Type, std::monostate>) {
                statement.BindNull(index);
            } else if constexpr (std::is_same_v<Type, bool>) {
                statement.Bind(index, static_cast<std::int64_t>(alternative ? 1 : 0));
            } else {
                statement.Bind(index, alternative);
            }
        },
        value);
}

} // namespace

std::string DatabaseBackupName(std::time_t moment) {
    const platform::LocalDateTime local = platform::ToLocalTime(moment);
    char text[64];
    // Dots, not colons, in the time: Windows allows no colon in a file name.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d.%02d", local.Year, local.Month, local.Day,
                  local.Hour, local.Minute, local.Second);
    return std::string("backup_") + text + ".db";
}

SettingsDatabase::SettingsDatabase(std::filesystem::path dataFolder, platform::SystemLog& log,
                                   std::int64_t schemaVersion, std::string schemaUpdates)
    : dataFolder(std::move(dataFolder)), log(log), schemaVersion(schemaVersion),
      schemaUpdates(std::move(schemaUpdates)) {}

bool SettingsDatabase::HasConnection() const {
    std::lock_guard lock(mutex);
    return connection.has_value();
}

bool SettingsDatabase::IsOpen() const {
    std::lock_guard lock(mutex);
    return connection && connection->IsOpen();
}

void SettingsDatabase::Connect() {
    std::lock_guard lock(mutex);
    connectLocked();
}

void SettingsDatabase::SchemaUpdate() {
    std::lock_guard lock(mutex);
    schemaUpdateLocked();
}

void SettingsDatabase::connectLocked() {
    if (connection) {
        return;
    }
    std::filesystem::path file = File();
    bool exists = false;
    try {
        exists = fileExists(file);
    } catch (const IOError& error) {
        // No connection is kept: the next use tries again.
        log.Error(std::string("Failed to locate and open database file: ") + error.what());
        return;
    }
    // Kept even when opening fails: from then on reads give defaults and writes are dropped.
    connection.emplace();
    try {
        if (exists) {
            connection->Open(file);
        } else {
            connection->Create(file);
            connection->Execute(settingsTableStatement);
            connection->Execute("PRAGMA user_version = " + std::to_string(schemaVersion));
        }
    } catch (const DatabaseError& error) {
        connection->Close();
        if (!exists) {
            // A file without its table would be taken for a finished one on the next run.
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
        log.Error(std::string("Failed to open database: ") + error.what());
        return;
    }
    schemaUpdateLocked();
    connection->Execute("PRAGMA journal_mode = WAL;");
    // With the write-ahead log this keeps the file consistent and spares a disk flush on every
    // commit; window sizes are written on the user-interface thread while the user drags.
    connection->Execute("PRAGMA synchronous = NORMAL;");
}

void SettingsDatabase::schemaUpdateLocked() {
    if (!connection || !connection->IsOpen()) {
        return;
    }
    std::int64_t current = 0;
    try {
        sqlite::Statement query = connection->Prepare("PRAGMA user_version;");
        if (query.Step()) {
            current = query.ColumnInteger("user_version");
        }
    } catch (const DatabaseError& error) {
        log.Error(std::string("Unabled to read database schema version: ") + error.what());
    }
    if (current >= schemaVersion) {
        return;
    }

    // The copy of the main file alone must hold every committed change.
    connection->Execute("PRAGMA wal_checkpoint(FULL);");
    std::filesystem::path backup = dataFolder / DatabaseBackupName(std::time(nullptr));
    std::error_code copyError;
    std::filesystem::copy_file(File(), backup, copyError);
    if (copyError) {
        throw fileError(copyError, "Cannot copy the database to", backup);
    }

    // No transaction: each statement commits on its own and the backup is the only undo.
    try {
        nlohmann::json updates = json::Parse(schemaUpdates);
        if (updates.is_array()) {
            for (const nlohmann::json& entry : updates) {
                if (current > json::MemberInteger(entry, "version", schemaVersion)) {
                    continue;
                }
                const nlohmann::json& statements = json::Member(entry, "sql");
                if (statements.is_object()) {
                    continue;
                }
                if (!statements.is_array()) {
                    throw JsonError("The member \"sql\" of a schema update is not an array.");
                }
                for (const nlohmann::json& statement : statements) {
                    if (!statement.is_string()) {
                        throw JsonError("A statement of a schema update is not text.");
                    }
                    connection->Execute(statement.get<std::string>());
                }
            }
        }
        connection->Execute("PRAGMA user_version = " + std::to_string(schemaVersion) + ";");
    } catch (const std::exception& error) {
        log.Error(std::string("Database update failed. Reverting changes. ") + error.what());
        revert(backup);
        return;
    }
    removeFile(backup);
}

// The connection is closed first and the write-ahead log and its index go with "data.db": left
// beside the restored file they would be replayed onto it.
void SettingsDatabase::revert(const std::filesystem::path& backup) {
    connection->Close();
    std::filesystem::path file = File();
    removeFile(file);
    // SQLite names its companions by appending to the name, which a path's concatenation does.
    removeFile(std::filesystem::path(file) += "-wal");
    removeFile(std::filesystem::path(file) += "-shm");
    constexpr int step = 10;
    for (int waited = 0; fileExists(file); waited += step) {
        if (waited >= deleteWaitMilliseconds) {
            throw IOError(ETIMEDOUT,
                          "Timed out waiting for \"" + platform::Utf8FromPath(file) + "\" to be deleted.");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
    }
    std::error_code error;
    std::filesystem::rename(backup, file, error);
    if (error) {
        throw fileError(error, "Cannot restore the database from", backup);
    }
    connection->Open(file);
}

SettingValue SettingsDatabase::Read(const std::string& name, const SettingValue& defaultValue) {
    std::lock_guard lock(mutex);
    connectLocked();
    if (!connection) {
        return defaultValue;
    }
    try {
        sqlite::Statement query = connection->Prepare("SELECT value FROM config WHERE name = ?;");
        query.Bind(1, name);
        if (!query.Step()) {
            return defaultValue;
        }
        return query.ColumnText("value");
    } catch (const DatabaseError&) {
        return defaultValue;
    }
}

void SettingsDatabase::Write(const std::string& name, const SettingValue& value) {
    std::lock_guard lock(mutex);
    connectLocked();
    if (!connection) {
        return;
    }
    try {
        sqlite::Statement count = connection->Prepare("SELECT COUNT(*) FROM config WHERE name = ?;");
        count.Bind(1, name);
        std::int64_t rows = count.Step() ? count.ColumnInteger("COUNT(*)") : 0;
        if (rows != 0) {
            sqlite::Statement update = connection->Prepare("UPDATE config SET value = ? WHERE name = ?;");
            bindValue(update, 1, value);
            update.Bind(2, name);
            update.Step();
        } else {
            sqlite::Statement insert = connection->Prepare("INSERT INTO config (name, value) VALUES (?, ?);");
            insert.Bind(1, name);
            bindValue(insert, 2, value);
            insert.Step();
        }
    } catch (const DatabaseError&) {
        // Silent by design: a setting that cannot be stored is lost.
    }
}

} // namespace VelmoraBundle
