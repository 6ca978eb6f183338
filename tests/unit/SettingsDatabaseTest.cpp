// The settings database component on real SQLite files in a scratch folder, with a recording log.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/fake/FakePlatform.h"
#include "storage/SettingsDatabase.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchFolder.h"
#include "support/SqliteProbe.h"
#include "support/StartLine.h"

using namespace VelmoraBundle;
using test::QueryFile;
using test::QueryValue;
using test::Rows;

namespace {

// Written out here on purpose: the table the host creates must be exactly this text.
const std::string expectedTable = "CREATE TABLE IF NOT EXISTS \"config\" (\n"
                                  "\t\"id\"\tINTEGER UNIQUE,\n"
                                  "\t\"name\"\tTEXT NOT NULL UNIQUE,\n"
                                  "\t\"value\"\tTEXT NOT NULL,\n"
                                  "\tPRIMARY KEY(\"id\" AUTOINCREMENT)\n"
                                  ");";

// The log line of a reverted migration starts with this text and goes on with the cause, so the
// tests check the two parts separately.
const std::string failurePrefix = "Database update failed. Reverting changes. ";

struct SettingsDatabaseTest : ::testing::Test {
    test::ScratchFolder scratch;
    fake::RecordingLog log;

    // The database is given a folder and chooses this file name itself; the tests look into the
    // same file through connections of their own.
    std::filesystem::path file() const { return scratch.Path / "data.db"; }

    // The defaults stand for a build at schema version 1 without migrations. The caller owns the
    // result, and a result that is not kept closes the database at the end of the statement. The
    // database writes to the fixture's log, which outlives it.
    std::unique_ptr<SettingsDatabase> connect(std::int64_t version = 1, const std::string& updates = "[]") {
        auto database = std::make_unique<SettingsDatabase>(scratch.Path, log, version, updates);
        database->Connect();
        return database;
    }

    // A file of another program or an older host: the settings table with one row, a table
    // `steps` for migrations to write to, in WAL mode, at the given schema version.
    void makeFile(std::int64_t version) {
        QueryFile(file(), expectedTable +
                              "CREATE TABLE steps (entry TEXT);"
                              "INSERT INTO config (name, value) VALUES ('kept', 'yes');"
                              "PRAGMA journal_mode = WAL;"
                              "PRAGMA user_version = " +
                              std::to_string(version) + ";");
    }

    // Ordered by rowid, the rows show the sequence in which the migrations wrote them.
    Rows steps() const { return QueryFile(file(), "SELECT entry FROM steps ORDER BY rowid;"); }
    Rows config() const { return QueryFile(file(), "SELECT name, value FROM config ORDER BY id;"); }
    std::string userVersion() const { return QueryValue(file(), "PRAGMA user_version;"); }

    // The rest of a backup's name is its time, so the prefix is all that can be looked for.
    bool backupLeft() const {
        for (const auto& name : test::FolderEntries(scratch.Path)) {
            if (name.rfind("backup_", 0) == 0) {
                return true;
            }
        }
        return false;
    }
};

// A stored value is read back as text, while a default keeps its own type. The marker makes a
// numeric default show up as a failed comparison instead of an exception.
std::string text(const SettingValue& value) {
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "(not text)";
}

TEST_F(SettingsDatabaseTest, FirstRunCreatesTheExactTableAtVersionOneInWalMode) {
    auto database = connect();
    EXPECT_STREQ(settingsTableStatement, expectedTable.c_str());
    // SQLite keeps the statement as given, without IF NOT EXISTS and the final semicolon.
    EXPECT_EQ(QueryValue(file(), "SELECT sql FROM sqlite_master WHERE name = 'config';"),
              "CREATE TABLE \"config\"" +
                  expectedTable.substr(expectedTable.find(" ("),
                                       expectedTable.size() - expectedTable.find(" (") - 1));
    EXPECT_EQ(userVersion(), "1");
    // WAL mode is stored in the file itself, so this separate connection sees what the database
    // has set.
    EXPECT_EQ(QueryValue(file(), "PRAGMA journal_mode;"), "wal");
    EXPECT_TRUE(database->IsOpen());
    EXPECT_FALSE(backupLeft());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SettingsDatabaseTest, SecondRunKeepsRowsAndRunsNothing) {
    // The temporary database is destroyed at the end of this statement, so the first run is closed
    // before the second one opens the file.
    connect()->Write("left", std::int64_t{120});
    // A list that would leave a mark if it ran: a file at the build's version is not migrated.
    auto database =
        connect(1, R"json([{"sql": ["INSERT INTO config (name, value) VALUES ('ran', 'yes')"]}])json");
    // The default is a number, for which text() gives "(not text)"; "120" can therefore only come
    // from the file.
    EXPECT_EQ(text(database->Read("left", std::int64_t{-1})), "120");
    EXPECT_EQ(config(), (Rows{{"left", "120"}}));
    EXPECT_EQ(userVersion(), "1");
    EXPECT_FALSE(backupLeft());
    EXPECT_TRUE(log.Lines().empty());
}

// A file below the schema version is migrated. An entry is due if its version is not lower than
// the file's, and an entry without a version counts as having the schema version. With the file at
// 2 and the schema at 3, version 1 is skipped, while the entry without one (3) and version 2 both
// run.
struct MigrationCase {
    const char* name;
    std::int64_t fileVersion;
    std::int64_t schemaVersion;
    const char* updates;
    // The rows expected in the table `steps`, in the order they are written.
    std::vector<std::string> steps;
    // Test listings show the case's name rather than its bytes.
    friend void PrintTo(const MigrationCase& c, std::ostream* out) { *out << c.name; }
};

// Each case runs as a test of its own, with a fresh scratch folder and log.
struct Migration : SettingsDatabaseTest, ::testing::WithParamInterface<MigrationCase> {};

TEST_P(Migration, AppliesTheEntriesDueAndStampsTheSchemaVersion) {
    const MigrationCase& given = GetParam();
    makeFile(given.fileVersion);
    auto database = connect(given.schemaVersion, given.updates);
    Rows expected;
    for (const auto& step : given.steps) {
        // A query gives a list of rows, each a list of texts, so every step becomes a row with one
        // column.
        expected.push_back({step});
    }
    EXPECT_EQ(steps(), expected);
    // The stamp is the build's schema version, not the highest version in the list: entries 0, 2
    // and 1 with schema version 1 leave the file at 1.
    EXPECT_EQ(userVersion(), std::to_string(given.schemaVersion));
    EXPECT_EQ(config(), (Rows{{"kept", "yes"}}));
    // The backup made before the migration is removed once it has succeeded.
    EXPECT_FALSE(backupLeft());
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(QueryValue(file(), "PRAGMA journal_mode;"), "wal");
}

// Entries run in list order and are not sorted by version, and a version above the schema's, such
// as 2 against 1, still runs. An object under "sql" is passed over without stopping the list. A
// list that is no array applies nothing, yet the file is stamped. The last argument names each
// test after its case; GoogleTest accepts only letters, digits and underscores there, and each
// name once.
INSTANTIATE_TEST_SUITE_P(
    Lists, Migration,
    ::testing::Values(
        MigrationCase{"EmptyListOnVersionZero", 0, 1, "[]", {}},
        MigrationCase{
            "VersionsZeroTwoOneAllInListOrder",
            0,
            1,
            R"json([{"version": 0, "sql": ["INSERT INTO steps VALUES ('zero')", "INSERT INTO steps VALUES ('zero again')"]},
                          {"version": 2, "sql": ["INSERT INTO steps VALUES ('two')"]},
                          {"version": 1, "sql": ["INSERT INTO steps VALUES ('one')"]}])json",
            {"zero", "zero again", "two", "one"}},
        MigrationCase{"LowerVersionSkippedMissingVersionIsTheSchemaVersion",
                      2,
                      3,
                      R"json([{"version": 1, "sql": ["INSERT INTO steps VALUES ('one')"]},
                          {"sql": ["INSERT INTO steps VALUES ('no version')"]},
                          {"version": 2, "sql": ["INSERT INTO steps VALUES ('two')"]}])json",
                      {"no version", "two"}},
        MigrationCase{"SqlObjectSkipped",
                      0,
                      1,
                      R"json([{"sql": {"text": "INSERT INTO steps VALUES ('object')"}},
                          {"sql": ["INSERT INTO steps VALUES ('after')"]}])json",
                      {"after"}},
        MigrationCase{"ListNotAnArrayAppliesNothing",
                      0,
                      1,
                      R"json({"sql": ["INSERT INTO steps VALUES ('x')"]})json",
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    const char* updates;
    // A part of the cause that the log line has to contain.
    const char* message;
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

struct FailedMigration : SettingsDatabaseTest, ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedMigration, RestoresTheBackupAndKeepsWorking) {
    // Version 0 is below the build's 1, so the list is due.
    makeFile(0);
    // A failed migration does not throw: Connect returns, and the failure is seen in the log
    // alone.
    auto database = connect(1, GetParam().updates);

    auto lines = log.Lines();
    // Stops the test here if there is no line, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(failurePrefix, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(GetParam().message), std::string::npos) << lines[0];
    // A fresh connection sees the file exactly as it was, earlier committed entries gone.
    EXPECT_EQ(steps(), Rows{});
    EXPECT_EQ(config(), (Rows{{"kept", "yes"}}));
    // The file keeps its old version, so it does not pass for migrated.
    EXPECT_EQ(userVersion(), "0");
    EXPECT_FALSE(backupLeft());

    // Restoring replaces the file's content under the same object, which must be connected again
    // afterwards without the caller doing anything.
    ASSERT_TRUE(database->IsOpen());
    EXPECT_EQ(text(database->Read("kept", std::string("no"))), "yes");
    database->Write("after", std::string("revert"));
    EXPECT_EQ(text(database->Read("after", std::string())), "revert");
    // Read through a separate connection: the new row is in the restored file, not just visible to
    // the database object.
    EXPECT_EQ(config(), (Rows{{"kept", "yes"}, {"after", "revert"}}));
    EXPECT_EQ(QueryValue(file(), "PRAGMA journal_mode;"), "wal");
}

// In the first case one entry is already committed when the second fails at its second statement,
// so rolling back the open transaction would not be enough; the backup undoes both. The others
// fail on the form of the list: "sql" missing or plain text, a statement that is a number, a
// version given as text (even with no statements to run), and text that is not JSON.
INSTANTIATE_TEST_SUITE_P(
    Lists, FailedMigration,
    ::testing::Values(FailureCase{"StatementFailsAfterAnEarlierEntryCommitted",
                                  R"json([{"sql": ["INSERT INTO steps VALUES ('committed')"]},
                        {"sql": ["INSERT INTO steps VALUES ('also committed')", "INSERT INTO missing VALUES (1)"]}])json",
                                  "no such table: missing"},
                      FailureCase{
                          "EntryWithoutSql",
                          R"json([{"sql": ["INSERT INTO steps VALUES ('committed')"]}, {"version": 1}])json",
                          "sql"},
                      FailureCase{"SqlNeitherArrayNorObject",
                                  R"json([{"sql": "INSERT INTO steps VALUES ('text')"}])json", "sql"},
                      FailureCase{"StatementNotText", R"json([{"sql": [5]}])json", "not text"},
                      FailureCase{"VersionNotANumber", R"json([{"version": "1", "sql": []}])json", "version"},
                      FailureCase{"ListNotJson", "[{", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsDatabaseTest, BackupThatCannotBeMadeFailsTheConnectBeforeAnythingChanges) {
    makeFile(0);
    // Folders in the way of every backup name of the next seconds.
    const std::time_t now = std::time(nullptr);
    // A backup's name is exact to the second, so ten folders block the names from now to nine
    // seconds later. Connect has to choose its name within that time for the test to hold.
    for (std::time_t moment = now; moment < now + 10; ++moment) {
        std::filesystem::create_directory(scratch.Path / DatabaseBackupName(moment));
    }
    // Built directly and not through connect(), because the exception is expected from Connect
    // itself and the checks follow it.
    SettingsDatabase database(scratch.Path, log, 1,
                              R"json([{"sql": ["INSERT INTO steps VALUES ('ran')"]}])json");
    // Unlike a failed migration, a failed backup reaches the caller as an exception and is not
    // logged. Without a backup there would be no way back, so no entry may have run.
    EXPECT_THROW(database.Connect(), IOError);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(userVersion(), "0");
    EXPECT_EQ(steps(), Rows{});
}

TEST_F(SettingsDatabaseTest, BackupNameIsTheLocalDateAndTimeInAFormEverySystemAllows) {
    {
        // Puts the old TZ back at the end of the inner block. The C library has to be told of each
        // change with tzset(), which is why it is called again after the block.
        test::ScopedEnvironment environment;
        environment.Set("TZ", "UTC");
        tzset();
        // The time is written with dots, as Windows allows no colons in file names.
        EXPECT_EQ(DatabaseBackupName(1'700'000'000), "backup_2023-11-14 22.13.20.db");
        // Fields with one digit are padded with a zero: 2 January, 3:04:05 becomes "01-02
        // 03.04.05".
        EXPECT_EQ(DatabaseBackupName(1'704'164'645), "backup_2024-01-02 03.04.05.db");
    }
    tzset();
}

TEST_F(SettingsDatabaseTest, FileThatIsNotADatabaseGivesDefaultsAndDropsWrites) {
    const std::string content = "These are notes, not a database.\n";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the database opens the file.
    std::ofstream(file()) << content;
    auto database = connect();
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Failed to open database: file is not a database");
    // The connection object is kept although it is not open. It marks the attempt as made, so the
    // calls below neither try again nor log again.
    EXPECT_TRUE(database->HasConnection());
    EXPECT_FALSE(database->IsOpen());

    database->Write("left", std::int64_t{120});
    // Compared as a SettingValue, so the type counts too: the default comes back as a number, not
    // as the text "-1".
    EXPECT_EQ(database->Read("left", std::int64_t{-1}), SettingValue(std::int64_t{-1}));
    database->Connect();
    // No second connect: nothing more logged, the file untouched.
    EXPECT_EQ(log.Lines().size(), 1u);
    std::ifstream stream(file());
    // The empty braces stand for the end-of-stream iterator, so the whole file is read.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), content);
    // No backup, journal or WAL file was left beside it.
    EXPECT_EQ(test::FolderEntries(scratch.Path), std::vector<std::string>{"data.db"});
}

TEST_F(SettingsDatabaseTest, MissingDataFolderLogsAndKeepsAClosedConnection) {
    SettingsDatabase database(scratch.Path / "missing", log, 1, "[]");
    // Connect was not called: the first read connects by itself. The missing folder is not
    // created.
    EXPECT_EQ(database.Read("left", std::string("default")), SettingValue(std::string("default")));
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Failed to open database: ", 0), 0u) << lines[0];
    EXPECT_TRUE(database.HasConnection());
    EXPECT_FALSE(database.IsOpen());
}

TEST_F(SettingsDatabaseTest, FileThatCannotBeLocatedKeepsNoConnectionAndIsTriedAgain) {
    // A folder that is a symbolic link to itself: asking whether "data.db" exists fails.
    std::filesystem::create_directory_symlink("loop", scratch.Path / "loop");
    SettingsDatabase database(scratch.Path / "loop", log, 1, "[]");
    EXPECT_EQ(database.Read("left", std::int64_t{-1}), SettingValue(std::int64_t{-1}));
    // This failure comes before a connection object exists, so nothing marks the attempt as made
    // and the next call tries again.
    EXPECT_FALSE(database.HasConnection());
    database.Write("left", std::int64_t{120});
    auto lines = log.Lines();
    // One line comes from the read and one from the write, each of which tried to connect.
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.rfind("Failed to locate and open database file: ", 0), 0u) << line;
    }
}

// An integer, a text and a floating-point default each come back with their own type, not turned
// into text as stored values are.
TEST_F(SettingsDatabaseTest, ReadsReturnTheDefaultUnchangedWhenNothingIsStored) {
    auto database = connect();
    EXPECT_EQ(database->Read("left", std::int64_t{-1}), SettingValue(std::int64_t{-1}));
    EXPECT_EQ(database->Read("title", std::string("none")), SettingValue(std::string("none")));
    EXPECT_EQ(database->Read("ratio", 0.5), SettingValue(0.5));
}

TEST_F(SettingsDatabaseTest, ValuesComeBackAsTheirText) {
    auto database = connect();
    // The type written is not kept: 1.5 comes back as "1.5" and true as "1". An empty text is a
    // value like any other and is stored.
    const std::vector<std::pair<SettingValue, std::string>> cases = {
        {std::int64_t{120}, "120"},
        {std::int64_t{-9'000'000'000'000}, "-9000000000000"},
        {std::string("a text"), "a text"},
        {std::string(), ""},
        {1.5, "1.5"},
        {true, "1"},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        std::string name = "setting" + std::to_string(index);
        database->Write(name, cases[index].first);
        // The default is a number and each expected value a text, so a default returned by mistake
        // cannot match.
        EXPECT_EQ(database->Read(name, std::int64_t{0}), SettingValue(cases[index].second)) << name;
    }
    // A caller that wants a number converts the text itself.
    EXPECT_EQ(std::stoll(text(database->Read("setting0", std::int64_t{-1}))), 120);
}

// The row is updated in place. Deleting and inserting it again would give it a new id, as
// AUTOINCREMENT does not reuse one.
TEST_F(SettingsDatabaseTest, RewritingKeepsOneRowAndItsId) {
    auto database = connect();
    database->Write("left", std::int64_t{120});
    std::string id = QueryValue(file(), "SELECT id FROM config WHERE name = 'left';");
    database->Write("left", std::int64_t{240});
    EXPECT_EQ(QueryFile(file(), "SELECT id, value FROM config WHERE name = 'left';"), (Rows{{id, "240"}}));
}

// SQLite compares text byte by byte by default, in the UNIQUE constraint as well as in a lookup.
TEST_F(SettingsDatabaseTest, NamesDifferingInCaseAreTwoSettings) {
    auto database = connect();
    database->Write("Left", std::int64_t{1});
    database->Write("left", std::int64_t{2});
    EXPECT_EQ(text(database->Read("Left", std::string())), "1");
    EXPECT_EQ(text(database->Read("left", std::string())), "2");
}

// A SettingValue without content is not the same as an empty text: writing it neither adds a row
// for "new" nor clears or removes the 120 stored for "left".
TEST_F(SettingsDatabaseTest, EmptyValueIsDroppedSilently) {
    auto database = connect();
    database->Write("new", SettingValue());
    database->Write("left", std::int64_t{120});
    database->Write("left", SettingValue());
    EXPECT_EQ(config(), (Rows{{"left", "120"}}));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SettingsDatabaseTest, TwoThreadsConnectingReadingAndWritingLoseNothing) {
    constexpr int rounds = 8;
    constexpr int settings = 40;
    // The race to connect happens once per database, so it is repeated with a new folder and
    // object each round.
    for (int round = 0; round < rounds; ++round) {
        std::filesystem::path folder = scratch.Path / std::to_string(round);
        std::filesystem::create_directory(folder);
        // Not yet connected: both threads find no connection and connect at once.
        SettingsDatabase database(folder, log, 1, "[]");
        // Holds each thread until both have arrived, so that their first writes, which also
        // connect, fall together.
        test::StartLine start(2);
        std::atomic<int> wrongReads{0};
        // Captures the round's locals by reference, so both threads must be joined before the
        // round ends.
        auto work = [&](const std::string& prefix) {
            start.ArriveAndWait();
            for (int index = 0; index < settings; ++index) {
                std::string name = prefix + std::to_string(index);
                // Two writes in a row, so the read below must find the second value: index 3 has
                // to give "4". The prefix keeps the two threads' names apart, and no other thread
                // can change this setting in between.
                database.Write(name, std::int64_t{index});
                database.Write(name, std::int64_t{index + 1});
                // The one row both threads write, to make them contend for the same name. Its
                // final value depends on timing and is not checked.
                database.Write("shared", prefix);
                if (database.Read(name, std::string()) != SettingValue(std::to_string(index + 1))) {
                    // Counted here and checked after the threads have been joined.
                    ++wrongReads;
                }
            }
        };
        std::thread first(work, "first");
        std::thread second(work, "second");
        first.join();
        second.join();

        std::filesystem::path file = folder / "data.db";
        EXPECT_EQ(wrongReads, 0);
        // 40 settings from each thread and the shared one make 81 rows; a duplicate or a lost
        // insert would change the number.
        EXPECT_EQ(QueryValue(file, "SELECT COUNT(*) FROM config;"), std::to_string(2 * settings + 1));
        // ltrim removes leading characters that occur in the given set, whatever their order, and
        // stops at the first digit. "second12" becomes 12, and its value must be 13. All 80
        // settings apart from the shared one have to meet this.
        EXPECT_EQ(QueryValue(file,
                             "SELECT COUNT(*) FROM config WHERE name <> 'shared' AND CAST(value AS INTEGER) "
                             "= CAST(ltrim(name, 'firstecond') AS INTEGER) + 1;"),
                  std::to_string(2 * settings));
    }
    // Covers all rounds: a connection that failed to open or a reverted update would have left a
    // line.
    EXPECT_TRUE(log.Lines().empty());
}

} // namespace
