#pragma once
// Looks at a database file through a connection of its own, the way a second program would.
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace VelmoraBundle::test {

using Rows = std::vector<std::vector<std::string>>;

// Runs SQL on a fresh connection and returns every row, each column as text ("NULL" for null).
inline Rows QueryFile(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(reinterpret_cast<const char*>(file.u8string().c_str()), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::string message = sqlite3_errmsg(handle);
        sqlite3_close(handle);
        throw std::runtime_error(message);
    }
    Rows rows;
    char* error = nullptr;
    auto collect = [](void* target, int count, char** values, char**) {
        auto& rows = *static_cast<Rows*>(target);
        rows.emplace_back();
        for (int index = 0; index < count; ++index) {
            rows.back().push_back(values[index] ? values[index] : "NULL");
        }
        return 0;
    };
    int result = sqlite3_exec(handle, sql.c_str(), collect, &rows, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(handle);
    if (result != SQLITE_OK) {
        throw std::runtime_error(message);
    }
    return rows;
}

// The single value of a one-row, one-column query.
inline std::string QueryValue(const std::filesystem::path& file, const std::string& sql) {
    Rows rows = QueryFile(file, sql);
    if (rows.size() != 1 || rows[0].size() != 1) {
        throw std::runtime_error("not one value: " + sql);
    }
    return rows[0][0];
}

// The names of the folder's entries.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace VelmoraBundle::test
