// The SQLite binding: where the library comes from, what an unloaded database answers, busy
// retries, scalar reads, transaction guards and connections per thread.

#include "jucenorvanelib/src/PresetBrowser/Database.h"

#include "tests/jucenorvanelib/PresetBrowser/DatabaseTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

namespace Norvane::JuceNorvaneLib::DatabaseTests {
namespace {

using Test::LogCapture;
using Test::ScopedConsoleLog;

int CountLines(const LogCapture& capture, const std::string& text) {
  int count = 0;
  for (const auto& line : capture.Lines())
    count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

TEST_F(SqliteTest, TheSharedFolderLibraryLoadsWithoutTheBlobEntryPoint) {
  PlaceLibrary(SystemSqliteFile());
  Database::SetSystemLibraryName("");
  Database database(mTemp / "db.db3");
  ASSERT_TRUE(database.IsLoaded());
  EXPECT_FALSE(database.mExecBlob);
  EXPECT_EQ(database.Execute("CREATE TABLE t (x INTEGER)"), SQLITE_OK);
  EXPECT_EQ(Scalar(mTemp / "db.db3", "PRAGMA journal_mode"), "wal");
}

TEST_F(SqliteTest, WithoutASharedFolderLibraryTheSonameFallbackLoads) {
  Database database(mTemp / "db.db3");
  EXPECT_TRUE(database.IsLoaded());
  EXPECT_EQ(database.ExecuteScalarInt("SELECT 41 + 1"), 42);

  Database::SetSystemLibraryName("");
  try {
    Database none(mTemp / "other.db3");
    ADD_FAILURE() << "no error without a library";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "ERROR : unable to find libsqlite folder");
  }
}

// Each leaves the database unloaded, with its own error lines; an unloaded database answers
// every call without touching anything.
TEST_F(SqliteTest, UnusableLibrariesLeaveTheDatabaseUnloadedAndInert) {
  struct Case {
    const char* what;
    std::function<void()> place;
    std::vector<std::string> lines;
  };
  const std::string path = LibraryPath();
  const Case cases[] = {
      {"a text file",
       [&] { mTemp.Write("Shared/x86_64-linux/libsqlite.so", "not a library"); },
       {"Condition failed  => loadLibrarySuccess = mSharedSQLite.LoadLib(sqlite_lib_path.c_str(), false)\nin file : "
        "Database.cpp:",
        "] Failed to load sqlite dynamic library from " + path}},
      {"no sqlite3_step", [&] { PlaceLibrary(LUMI_FAKE_SQLITE_NOSTEP); }, {"Failed to load sqlite functions"}},
  };
  Database::SetSystemLibraryName("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.place();
    ScopedConsoleLog log(kDatabaseLog);
    std::optional<Database> database(std::in_place, mTemp / "db.db3");
    EXPECT_FALSE(database->IsLoaded());
    for (const auto& line : c.lines)
      EXPECT_TRUE(log.Capture().Contains(line)) << line;

    const std::size_t before = log.Capture().Lines().size();
    EXPECT_EQ(database->Execute("SELECT 1"), Database::kNotLoaded);
    EXPECT_EQ(database->ExecuteScalarInt("SELECT 1"), 0);
    EXPECT_FALSE(database->EmptyDatabase());
    {
      ScopedTransaction transaction(*database);
      EXPECT_FALSE(transaction.Commit());
    }
    EXPECT_EQ(log.Capture().Lines().size(), before);
    database.reset();
    EXPECT_FALSE(std::filesystem::exists(mTemp / "db.db3"));
  }
}

TEST_F(SqliteTest, ABusyStatementIsTriedFourTimesFiftyMillisecondsApart) {
  PlaceLibrary(LUMI_FAKE_SQLITE_BUSY);
  Database::SetSystemLibraryName("");
  Database database(mTemp / "db.db3");
  ASSERT_TRUE(database.IsLoaded());
  auto calls = reinterpret_cast<int (*)()>(database.mSharedSQLite.GetSymbol("FakeSqlite_ExecCalls"));
  auto reset = reinterpret_cast<void (*)()>(database.mSharedSQLite.GetSymbol("FakeSqlite_Reset"));
  ASSERT_TRUE(calls && reset);
  reset();

  ScopedConsoleLog log(kDatabaseLog);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(database.Execute("UPDATE t SET x = 1"), SQLITE_BUSY);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(calls(), 4);
  EXPECT_GE(elapsed, std::chrono::milliseconds(150));
  EXPECT_LT(elapsed, std::chrono::milliseconds(2000)); // far from a loaded machine's delays
  EXPECT_EQ(CountLines(log.Capture(), "[execute] query failed with error code 5 ("), 1);
  EXPECT_TRUE(
      log.Capture().Contains("[execute] query failed with error code 5 (database is locked): UPDATE t SET x = 1"));
}

TEST_F(SqliteTest, ScalarReadsTakeTheLastRowAndGiveZeroForAnythingElse) {
  Database database(mTemp / "db.db3");
  ASSERT_EQ(database.Execute("CREATE TABLE t (x); INSERT INTO t VALUES (3), (7), (-12);"), SQLITE_OK);
  const std::pair<const char*, int> cases[] = {
      {"SELECT x FROM t WHERE x > 100", 0},
      {"SELECT NULL", 0},
      {"SELECT 'abc'", 0},
      {"SELECT x FROM t", -12},
      {"SELECT '17 apples'", 17},
      {"SELECT '99999999999'", 0},
      {"SELECT '-2147483648'", INT32_MIN},
      {"SELECT x, x FROM t", 0},
      {"SELECT x FROM missing_table", 0},
  };
  for (const auto& [sql, expected] : cases)
    EXPECT_EQ(database.ExecuteScalarInt(sql), expected) << sql;
}

TEST_F(SqliteTest, TransactionGuards) {
  const std::string file = mTemp / "db.db3";
  Database database(file);
  ASSERT_EQ(database.Execute("CREATE TABLE t (x)"), SQLITE_OK);

  // Left without a commit: rolled back.
  {
    ScopedTransaction transaction(database);
    database.Execute("INSERT INTO t VALUES (1)");
  }
  EXPECT_EQ(Scalar(file, "SELECT COUNT(*) FROM t"), "0");

  // A second guard on the same connection is refused and sends nothing, also when it ends.
  ScopedConsoleLog log(kDatabaseLog);
  {
    ScopedTransaction outer(database);
    database.Execute("INSERT INTO t VALUES (2)");
    {
      ScopedTransaction inner(database);
      EXPECT_FALSE(inner.HasBegun());
      EXPECT_FALSE(inner.Commit());
    }
    EXPECT_TRUE(outer.Commit());
  }
  EXPECT_TRUE(log.Capture().Contains("ScopedTransaction: could not begin a transaction on this connection."));
  EXPECT_EQ(CountLines(log.Capture(), "[execute] BEGIN"), 1);
  EXPECT_EQ(CountLines(log.Capture(), "[execute] COMMIT"), 1);
  EXPECT_EQ(CountLines(log.Capture(), "[execute] ROLLBACK"), 0);
  EXPECT_EQ(Scalar(file, "SELECT COUNT(*) FROM t"), "1");

  // Slices of a long write are stored as they go.
  {
    ScopedTransaction transaction(database);
    database.Execute("INSERT INTO t VALUES (3)");
    transaction.CommitAndRestart();
    database.Execute("INSERT INTO t VALUES (4)");
  }
  EXPECT_EQ(Scalar(file, "SELECT group_concat(x) FROM t"), "2,3");
}

TEST_F(SqliteTest, AWorkerWritesOnItsOwnConnectionWhileTheMainOneReads) {
  const std::string file = mTemp / "db.db3";
  Database database(file);
  ASSERT_EQ(database.Execute("CREATE TABLE t (x)"), SQLITE_OK);
  sqlite3* main = database.GetConnection();

  constexpr int kSlices = 20;
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  sqlite3* workerConnection = nullptr;
  std::thread worker([&] {
    database.OpenThreadConnection();
    workerConnection = database.GetConnection();
    // The main connection is reading before the writes start, however the threads are scheduled.
    while (reads.load() == 0)
      std::this_thread::yield();
    for (int slice = 0; slice < kSlices; ++slice) {
      ScopedTransaction transaction(database);
      for (int i = 0; i < 10; ++i)
        database.Execute("INSERT INTO t VALUES (" + std::to_string(slice * 10 + i) + ")");
      EXPECT_TRUE(transaction.Commit());
    }
    database.CloseThreadConnection();
    done = true;
  });
  int last = 0;
  while (!done) {
    const int count = database.ExecuteScalarInt("SELECT COUNT(*) FROM t");
    EXPECT_GE(count, last); // whole slices only, never going back
    EXPECT_EQ(count % 10, 0);
    last = count;
    ++reads;
  }
  worker.join();
  EXPECT_NE(workerConnection, main);
  EXPECT_EQ(database.GetConnection(), main);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(database.ExecuteScalarInt("SELECT COUNT(*) FROM t"), kSlices * 10);
}

TEST_F(SqliteTest, AConnectionThatCannotOpenThrowsItsCode) {
  try {
    Database database(mTemp / "missing/folder/db.db3");
    ADD_FAILURE() << "opened";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.GetCode(), SQLITE_CANTOPEN);
    EXPECT_EQ(std::string(error.what())
                  .rfind("Failed to open/create database : " + (mTemp / "missing/folder/db.db3") + " : ", 0),
              0u)
        << error.what();
  }
}

TEST_F(SqliteTest, EmptyingAFileWithoutTablesCommitsAndCompacts) {
  Database database(mTemp / "db.db3");
  ScopedConsoleLog log(kDatabaseLog);
  EXPECT_TRUE(database.EmptyDatabase());
  EXPECT_TRUE(log.Capture().Contains("[execute] VACUUM"));
  EXPECT_FALSE(log.Capture().Contains("Database was not cleaned correctly."));
}

TEST(EscapeSqlQuotes, DoublesEverySingleQuoteAndNothingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"O'Brien", "O''Brien"}, {"plain \"text\"", "plain \"text\""}, {"", ""}, {"''", "''''"}, {"'a'b'", "''a''b''"}};
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(EscapeSqlQuotes(input), expected);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::DatabaseTests
