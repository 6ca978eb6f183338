// Settings reads and writes on a database file in a temporary folder, beside a bare SQLite
// INSERT OR REPLACE of the same row on a connection of its own as the baseline.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/support/RatioReporter.h"
#include "platform/fake/FakePlatform.h"
#include "storage/SettingsDatabase.h"
#include "tests/support/ScratchFolder.h"

using namespace VelmoraBundle;

namespace {

// A connected settings database in a folder of its own.
struct Store {
    // Members are built in this order and destroyed in reverse: the database takes the folder's
    // path and the log, so both must come before it and outlive it.
    test::ScratchFolder folder;
    fake::RecordingLog log;
    SettingsDatabase database{folder.Path, log, 1, "[]"};
    Store() { database.Connect(); }
};

// Prepares, binds, steps and finalizes anew in each iteration, so the baseline includes parsing
// the SQL as well as the write itself.
void BaselineInsertOrReplace(benchmark::State& state) {
    Store store;
    sqlite3* handle = nullptr;
    // Without SQLITE_OPEN_CREATE this opens only an existing file, so the Store must have
    // connected first.
    if (sqlite3_open_v2(store.database.File().c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it still has to be closed;
        // closing null does nothing.
        sqlite3_close(handle);
        state.SkipWithError("cannot open the database");
        return;
    }
    // Declared after the store, so this connection closes before the store's database and folder
    // go away.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> connection(handle, sqlite3_close);
    const std::string sql = "INSERT OR REPLACE INTO config (name, value) VALUES (?, ?);";
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
        // SQLITE_STATIC lets SQLite use the literal without copying it, as it outlives the
        // statement; -1 means the text runs to its terminating zero.
        sqlite3_bind_text(statement, 1, "left", -1, SQLITE_STATIC);
        sqlite3_bind_int64(statement, 2, 120);
        if (sqlite3_step(statement) != SQLITE_DONE) {
            state.SkipWithError(sqlite3_errmsg(handle));
        }
        sqlite3_finalize(statement);
    }
    state.SetItemsProcessed(state.iterations());
}

// The name stays the same while the value rises (1, 2, 3 and so on), so no write repeats the value
// before it.
void SettingWriteSameName(benchmark::State& state) {
    Store store;
    std::int64_t value = 0;
    for (auto _ : state) {
        store.database.Write("left", ++value);
    }
    state.SetItemsProcessed(state.iterations());
}

// Counts up in the name, setting1, setting2 and so on, so no name recurs within a run; each call
// of the function starts with a new Store.
void SettingWriteNewNames(benchmark::State& state) {
    Store store;
    std::int64_t index = 0;
    for (auto _ : state) {
        store.database.Write("setting" + std::to_string(++index), index);
    }
    state.SetItemsProcessed(state.iterations());
}

void SettingReadStored(benchmark::State& state) {
    Store store;
    store.database.Write("left", std::int64_t{120});
    // Differs from the stored 120, so the fallback cannot be mistaken for the stored value.
    const SettingValue fallback = std::int64_t{-1};
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.database.Read("left", fallback));
    }
    state.SetItemsProcessed(state.iterations());
}

void SettingReadMissing(benchmark::State& state) {
    Store store;
    const SettingValue fallback = std::int64_t{-1};
    for (auto _ : state) {
        // Nothing is written to this Store beforehand, and DoNotOptimize keeps the compiler from
        // dropping the unused result.
        benchmark::DoNotOptimize(store.database.Read("never written", fallback));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BaselineInsertOrReplace);
BENCHMARK(SettingWriteSameName);
BENCHMARK(SettingWriteNewNames);
BENCHMARK(SettingReadStored);
BENCHMARK(SettingReadMissing);

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, [](const bench::RatioReporter& reporter) {
        // The name must match the registered baseline function exactly, since it is passed as
        // plain text.
        reporter.PrintRatios("BaselineInsertOrReplace", "bare INSERT OR REPLACE");
    });
}
