#pragma once
// Small owning types over the SQLite C API: a connection and a prepared statement with positional
// parameters and columns read by name. Every failure raises DatabaseError with SQLite's message.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace VelmoraBundle {

// A failure reported by SQLite (or a connection used while it is not open).
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int code, const std::string& message) : std::runtime_error(message), Code(code) {}
    // SQLite's result code.
    int Code;
};

namespace sqlite {

class Statement;

class Connection {
public:
    Connection() = default;
    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept = default;

    // Opens an existing database file for reading and writing. The header is read at once, so a
    // file that is not a database fails here and not at its first statement.
    void Open(const std::filesystem::path& file);
    // Creates the database file (or opens it when it appeared meanwhile).
    void Create(const std::filesystem::path& file);
    // Closes the connection; a no-op when it is not open.
    void Close();
    bool IsOpen() const { return handle != nullptr; }

    // Runs SQL text without bound parameters; result rows are discarded.
    void Execute(const std::string& sql);
    Statement Prepare(const std::string& sql);

private:
    void open(const std::filesystem::path& file, int flags);
    sqlite3* live() const;

    struct Closer {
        void operator()(sqlite3* handle) const;
    };
    std::unique_ptr<sqlite3, Closer> handle;
};

class Statement {
public:
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;

    // Positional parameters count from 1.
    void Bind(int index, std::int64_t value);
    void Bind(int index, double value);
    void Bind(int index, const std::string& value);
    void BindNull(int index);

    // Moves to the next row: true while there is one, false once past the last.
    bool Step();

    // Columns of the current row, by their result name.
    std::int64_t ColumnInteger(const std::string& name) const;
    std::string ColumnText(const std::string& name) const;

private:
    friend class Connection;
    Statement(sqlite3* connection, const std::string& sql);
    int column(const std::string& name) const;
    void check(int result) const;

    struct Finalizer {
        void operator()(sqlite3_stmt* handle) const;
    };
    sqlite3* connection;
    std::unique_ptr<sqlite3_stmt, Finalizer> handle;
};

} // namespace sqlite
} // namespace VelmoraBundle
