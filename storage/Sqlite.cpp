/*
 * Wraps SQLite handles in owning types and turns result codes into DatabaseError. A Connection
 * opens the file and prepares each Statement, which is then bound, stepped and read by column
 * name. A Statement keeps a plain pointer to the connection's handle for its error messages, so it
 * must be destroyed before that connection is closed.
 */
#include "storage/Sqlite.h"

#include <sqlite3.h>

namespace VelmoraBundle::sqlite {

void Connection::Closer::operator()(sqlite3* handle) const {
    // Every statement is finalised by its owner first, so this closes at once.
    sqlite3_close_v2(handle);
}

void Connection::Open(const std::filesystem::path& file) {
    open(file, SQLITE_OPEN_READWRITE);
    try {
        // SQLite opens files lazily; this query forces the first read.
        Execute("SELECT COUNT(*) FROM sqlite_master;");
    } catch (const DatabaseError&) {
        // Leaves IsOpen false after the failure; the exception already holds its own copy of the
        // message.
        Close();
        throw;
    }
}

void Connection::Create(const std::filesystem::path& file) {
    open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void Connection::open(const std::filesystem::path& file, int flags) {
    Close();
    sqlite3* opened = nullptr;
    // SQLite takes every name in UTF-8, on Windows too.
    const std::u8string name = file.u8string();
    // With SQLITE_OPEN_EXRESCODE, errors carry extended codes, so DatabaseError::Code may be 261
    // (SQLITE_BUSY_RECOVERY) where the primary code is 5 (SQLITE_BUSY). Mask with 0xff to compare
    // primary codes.
    int result = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &opened,
                                 flags | SQLITE_OPEN_EXRESCODE, nullptr);
    // SQLite hands out a handle even when opening fails; it carries the message.
    std::unique_ptr<sqlite3, Closer> owned(opened);
    if (result != SQLITE_OK) {
        // The handle is null only when SQLite could not allocate it; the general text for the code
        // serves then.
        throw DatabaseError(result, owned ? sqlite3_errmsg(owned.get()) : sqlite3_errstr(result));
    }
    handle = std::move(owned);
}

void Connection::Close() {
    handle.reset();
}

sqlite3* Connection::live() const {
    if (!handle) {
        throw DatabaseError(SQLITE_MISUSE, "database is not open");
    }
    return handle.get();
}

void Connection::Execute(const std::string& sql) {
    char* message = nullptr;
    int result = sqlite3_exec(live(), sql.c_str(), nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        // The message is allocated by SQLite, so it is copied before it is freed and the exception
        // is thrown from the copy.
        std::string text = message ? message : sqlite3_errstr(result);
        sqlite3_free(message);
        throw DatabaseError(result, text);
    }
}

Statement Connection::Prepare(const std::string& sql) {
    return Statement(live(), sql);
}

void Statement::Finalizer::operator()(sqlite3_stmt* handle) const {
    sqlite3_finalize(handle);
}

Statement::Statement(sqlite3* connection, const std::string& sql) : connection(connection) {
    sqlite3_stmt* prepared = nullptr;
    int result =
        sqlite3_prepare_v2(connection, sql.c_str(), static_cast<int>(sql.size()), &prepared, nullptr);
    handle.reset(prepared);
    check(result);
    // Empty text or a lone comment prepares without error but yields no statement.
    if (!handle) {
        throw DatabaseError(SQLITE_MISUSE, "no statement in: " + sql);
    }
}

void Statement::check(int result) const {
    if (result != SQLITE_OK) {
        throw DatabaseError(result, sqlite3_errmsg(connection));
    }
}

void Statement::Bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(handle.get(), index, value));
}

void Statement::Bind(int index, double value) {
    check(sqlite3_bind_double(handle.get(), index, value));
}

void Statement::Bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go away before Step.
    check(sqlite3_bind_text(handle.get(), index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
}

void Statement::BindNull(int index) {
    check(sqlite3_bind_null(handle.get(), index));
}

bool Statement::Step() {
    int result = sqlite3_step(handle.get());
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    throw DatabaseError(result, sqlite3_errmsg(connection));
}

int Statement::column(const std::string& name) const {
    int count = sqlite3_column_count(handle.get());
    for (int index = 0; index < count; ++index) {
        const char* columnName = sqlite3_column_name(handle.get(), index);
        // Names must match exactly, case included; for an expression without an alias, that is the
        // name SQLite gives it, such as "COUNT(*)".
        if (columnName && name == columnName) {
            return index;
        }
    }
    throw DatabaseError(SQLITE_RANGE, "no such column: " + name);
}

std::int64_t Statement::ColumnInteger(const std::string& name) const {
    return sqlite3_column_int64(handle.get(), column(name));
}

std::string Statement::ColumnText(const std::string& name) const {
    int index = column(name);
    const unsigned char* text = sqlite3_column_text(handle.get(), index);
    // An SQL NULL reads as empty text.
    if (!text) {
        return {};
    }
    // The byte count is asked for after the text, since fetching the text may convert the value
    // and change its length. Using the count also keeps any NUL inside the text.
    return std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(handle.get(), index));
}

} // namespace VelmoraBundle::sqlite
