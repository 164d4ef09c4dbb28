#pragma once

#include "basictools/Resources.h"
#include "jucenorvanelib/src/PresetBrowser/Database.h"
#include "jucenorvanelib/src/PresetBrowser/PresetBrowserModel.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::DatabaseTests {

inline constexpr const char* kDatabaseLog = "LogInRelease 1\ndatabase debug\ninternal error\n";

using Rows = std::vector<std::vector<std::string>>;

// Reads a file with the system's SQLite, beside the code under test. NULL reads as "<null>".
inline Rows Query(const std::string& path, const std::string& sql) {
  Rows rows;
  sqlite3* connection = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << path;
  char* error = nullptr;
  const int result = sqlite3_exec(
      connection, sql.c_str(),
      [](void* context, int columns, char** values, char**) {
        auto& out = static_cast<Rows*>(context)->emplace_back();
        for (int i = 0; i < columns; ++i)
          out.emplace_back(values[i] != nullptr ? values[i] : "<null>");
        return 0;
      },
      &rows, &error);
  EXPECT_EQ(result, SQLITE_OK) << sql << ": " << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(connection);
  return rows;
}

inline void RunSql(const std::string& path, const std::string& sql) {
  sqlite3* connection = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &connection), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << sql << ": " << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(connection);
}

inline std::string Scalar(const std::string& path, const std::string& sql) {
  Rows rows = Query(path, sql);
  return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

// The file of the system's SQLite that this test links.
inline std::string SystemSqliteFile() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &info) == 0 || info.dli_fname == nullptr)
    return {};
  return std::filesystem::canonical(info.dli_fname).string();
}

// A private shared folder where the library is looked up first ("<tmp>/Shared/x86_64-linux"),
// and the system fallback as each test sets it; both restored afterwards.
class SqliteTest : public Test::TempDirTest {
protected:
  void SetUp() override {
    mPreviousResources = Resources::GetInstance()->GetResourcesFolder();
    Resources::GetInstance()->SetResourcesFolder(mTemp.MakeDir("resources"));
    mLibraryFolder = mTemp.MakeDir("Shared/x86_64-linux");
  }
  void TearDown() override {
    Resources::GetInstance()->SetResourcesFolder(mPreviousResources);
    Database::SetSystemLibraryName(Database::kDefaultSystemLibrary);
  }

  // The path at which the lookup finds the library.
  std::string LibraryPath() const { return mTemp.Path() + "/resources/../Shared/x86_64-linux/libsqlite.so"; }
  void PlaceLibrary(const std::string& file) {
    std::filesystem::copy_file(file, mLibraryFolder + "/libsqlite.so",
                               std::filesystem::copy_options::overwrite_existing);
  }

  std::string mPreviousResources;
  std::string mLibraryFolder;
};

// A model on a fresh database file of the product's own instrument family.
class ModelTest : public SqliteTest {
protected:
  void SetUp() override {
    SqliteTest::SetUp();
    mFile = mTemp / "db.db3";
    mModel.emplace(mFile, std::vector<std::string>{"Lumitone"});
  }
  void TearDown() override {
    mModel.reset();
    SqliteTest::TearDown();
  }
  std::string Count(const std::string& table) { return Scalar(mFile, "SELECT COUNT(*) FROM " + table); }

  std::string mFile;
  std::optional<PresetBrowserModel> mModel;
};

} // namespace Norvane::JuceNorvaneLib::DatabaseTests
