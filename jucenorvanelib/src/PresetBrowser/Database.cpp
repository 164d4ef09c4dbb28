#include "jucenorvanelib/src/PresetBrowser/Database.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"
#include "platform/os/Threads.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr const char* kCategory = "database";
constexpr int kBusyRetries = 3;
constexpr auto kBusyPause = std::chrono::milliseconds(50);

std::mutex& SystemNameMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& SystemName() {
  static std::string name = Database::kDefaultSystemLibrary;
  return name;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

template <class R, class... Args>
void Bind(const DynamicLibrary& library, const char* name, std::function<R(Args...)>& target) {
  if (void* symbol = library.GetSymbol(name))
    target = reinterpret_cast<R (*)(Args...)>(symbol);
}

// Sits between sqlite3_exec and a row handler, so that an exception never unwinds through
// SQLite's C frames (which would strand the statement and keep the connection from closing).
struct HandlerCall {
  RowHandler mHandler;
  void* mContext;
  std::exception_ptr mError;
};

int CallHandler(void* call, int columns, char** values, char** names) {
  auto* target = static_cast<HandlerCall*>(call);
  try {
    return target->mHandler(target->mContext, columns, values, names);
  } catch (...) {
    target->mError = std::current_exception();
    return 1;
  }
}

int CollectFirstColumn(void* context, int columns, char** values, char**) {
  if (columns > 0 && values[0] != nullptr)
    static_cast<std::vector<std::string>*>(context)->emplace_back(values[0]);
  return 0;
}

} // namespace

std::string EscapeSqlQuotes(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    escaped += c;
    if (c == '\'')
      escaped += '\'';
  }
  return escaped;
}

std::string QuoteSqlIdentifier(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"')
      quoted += '"';
  }
  return quoted + "\"";
}

int RowToText(void* context, int columns, char** values, char**) {
  if (columns == 1)
    *static_cast<std::string*>(context) = values[0] != nullptr ? values[0] : "";
  return 0;
}

int RowsToTexts(void* context, int columns, char** values, char**) {
  auto& texts = *static_cast<std::vector<std::string>*>(context);
  for (int i = 0; i < columns; ++i)
    if (values[i] != nullptr)
      texts.emplace_back(values[i]);
  return 0;
}

int RowToUnsigned(void* context, int columns, char** values, char**) {
  if (columns == 1)
    *static_cast<uint64_t*>(context) = std::stoull(values[0] != nullptr ? values[0] : "");
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Database

void Database::SetSystemLibraryName(const std::string& soname) {
  std::lock_guard<std::mutex> lock(SystemNameMutex());
  SystemName() = soname;
}

std::string Database::GetSystemLibraryName() {
  std::lock_guard<std::mutex> lock(SystemNameMutex());
  return SystemName();
}

Database::Database(const std::string& path) : mPath(path) {
  LoadLibrary();
  if (!mSharedSQLite.mHandle)
    return;
  if (!BindFunctions()) {
    CLog::Log(kCategory, LogError, "Failed to load sqlite functions");
    return;
  }
  mLoaded = true;
  OpenDatabase(mPath);
}

void Database::LoadLibrary() {
  const std::string soname = GetSystemLibraryName();
  std::string sqlite_lib_path;
  try {
    sqlite_lib_path = Resources::GetInstance()->GetSharedLibraryPath(kLibraryBaseName);
  } catch (const std::runtime_error&) {
    if (soname.empty())
      throw;
  }

  if (!sqlite_lib_path.empty()) {
    if (!FileExists(sqlite_lib_path)) {
      CLog::Log(kCategory, LogError, "Failed to find sqlite dynamic library ", sqlite_lib_path);
    } else {
      bool loadLibrarySuccess;
      if (NV_CHECK_CONDITION(loadLibrarySuccess = mSharedSQLite.LoadLib(sqlite_lib_path.c_str(), false),
                             "Failed to load sqlite dynamic library from ", sqlite_lib_path))
        return;
    }
  }

  // The system's packaged library, by soname only: the loader's search path, never the current
  // folder.
  if (soname.empty())
    return;
  dlerror();
  if (void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    mSharedSQLite.mHandle = handle;
    CLog::Log(kCategory, LogNotice, "Using the system sqlite library ", soname);
    return;
  }
  const char* error = dlerror();
  CLog::Log(kCategory, LogError, "Failed to load sqlite dynamic library from ", soname, ": ",
            error != nullptr ? error : "dlopen failed");
}

bool Database::BindFunctions() {
  Bind(mSharedSQLite, "sqlite3_close", mClose);
  Bind(mSharedSQLite, "sqlite3_open", mOpen);
  Bind(mSharedSQLite, "sqlite3_busy_timeout", mBusyTimeoutFn);
  Bind(mSharedSQLite, "sqlite3_exec", mExec);
  Bind(mSharedSQLite, "sqlite3_exec_blob", mExecBlob);
  Bind(mSharedSQLite, "sqlite3_free", mFree);
  Bind(mSharedSQLite, "sqlite3_wal_checkpoint_v2", mWalCheckpointV2);
  Bind(mSharedSQLite, "sqlite3_errmsg", mErrmsg);
  Bind(mSharedSQLite, "sqlite3_prepare", mPrepare);
  Bind(mSharedSQLite, "sqlite3_prepare_v2", mPrepareV2);
  Bind(mSharedSQLite, "sqlite3_bind_blob", mBindBlob);
  Bind(mSharedSQLite, "sqlite3_step", mStep);
  Bind(mSharedSQLite, "sqlite3_finalize", mFinalize);
  Bind(mSharedSQLite, "sqlite3_column_bytes", mColumnBytes);
  Bind(mSharedSQLite, "sqlite3_column_blob", mColumnBlob);
  return mClose && mOpen && mBusyTimeoutFn && mExec && mFree && mWalCheckpointV2 && mErrmsg && mPrepare && mPrepareV2 &&
         mBindBlob && mStep && mFinalize && mColumnBytes && mColumnBlob;
}

Database::~Database() {
  if (mLoaded) {
    CloseConnection(mMainConnection);
    for (auto& [thread, connection] : mThreadConnections)
      CloseConnection(connection);
  }
  mThreadConnections.clear();
  mSharedSQLite.Free();
}

void Database::CloseConnection(sqlite3*& connection) {
  if (connection == nullptr)
    return;
  const int result = mClose(connection);
  if (result != SQLITE_OK)
    CLog::Log(kCategory, LogError, "Failed to close a database connection: error code ", result);
  connection = nullptr;
}

void Database::OpenDatabase(const std::string& path) {
  if (!mLoaded)
    return;
  CLog::Log(kCategory, LogNotice, "openDatabase");
  Open(path, mMainConnection, 1000);
  std::string journalMode;
  if (Execute("PRAGMA journal_mode", RowToText, &journalMode) == SQLITE_OK && journalMode != "wal" &&
      journalMode != "WAL")
    Execute("PRAGMA journal_mode=WAL");
  Execute("PRAGMA cache_size=-20000");
}

void Database::Open(const std::string& path, sqlite3*& slot, int busyTimeoutMs) {
  const int result = mOpen(path.c_str(), &slot);
  if (result != SQLITE_OK) {
    const char* message = slot != nullptr ? mErrmsg(slot) : nullptr;
    std::string text = "Failed to open/create database : " + path + " : " + (message ? message : "out of memory");
    // SQLite hands out a handle even when the open fails; it must be closed all the same.
    if (slot != nullptr)
      mClose(slot);
    slot = nullptr;
    throw DatabaseError(result, text);
  }
  if (mLoaded) {
    mBusyTimeout = busyTimeoutMs;
    mBusyTimeoutFn(slot, busyTimeoutMs);
  }
}

sqlite3* Database::GetConnection() {
  std::lock_guard<std::mutex> lock(mConnectionMutex);
  const auto it = mThreadConnections.find(Platform::CurrentThreadId());
  return it != mThreadConnections.end() && it->second != nullptr ? it->second : mMainConnection;
}

void Database::OpenThreadConnection() {
  if (!mLoaded)
    return;
  std::lock_guard<std::mutex> lock(mConnectionMutex);
  const int64_t thread = Platform::CurrentThreadId();
  sqlite3*& entry = mThreadConnections[thread];
  if (entry != nullptr)
    return;
  try {
    Open(mPath, entry, mBusyTimeout);
  } catch (...) {
    mThreadConnections.erase(thread);
    throw;
  }
}

void Database::CloseThreadConnection() {
  if (!mLoaded)
    return;
  std::lock_guard<std::mutex> lock(mConnectionMutex);
  const auto it = mThreadConnections.find(Platform::CurrentThreadId());
  if (it == mThreadConnections.end())
    return;
  CloseConnection(it->second);
  mThreadConnections.erase(it);
}

std::size_t Database::GetThreadConnectionCount() {
  std::lock_guard<std::mutex> lock(mConnectionMutex);
  return mThreadConnections.size();
}

int Database::Execute(const std::string& sql, RowHandler handler, void* context) {
  if (!mLoaded)
    return kNotLoaded;
  CLog::Log(kCategory, LogNotice, "[execute] ", sql);

  int result = SQLITE_ERROR;
  char* errorText = nullptr;
  HandlerCall call{handler, context, nullptr};
  try {
    for (int attempt = 0;; ++attempt) {
      if (errorText != nullptr) {
        mFree(errorText);
        errorText = nullptr;
      }
      result =
          mExec(GetConnection(), sql.c_str(), handler ? CallHandler : nullptr, handler ? &call : nullptr, &errorText);
      if (result != SQLITE_BUSY || attempt >= kBusyRetries)
        break;
      std::this_thread::sleep_for(kBusyPause);
    }
  } catch (...) {
    call.mError = std::current_exception();
  }
  if (call.mError) {
    CLog::Log(kCategory, LogNotice, "[execute] PREVIOUS CMD THROW");
    result = SQLITE_ABORT;
  }

  if (result != SQLITE_OK) {
    std::string message = errorText != nullptr ? errorText : "Unknown sqlite error";
    CLog::Log(kCategory, LogError, "[execute] query failed with error code ", result, " (", message, "): ", sql);
  }
  if (errorText != nullptr)
    mFree(errorText);
  return result;
}

int Database::ExecuteScalarInt(const std::string& sql) {
  std::string text;
  Execute(sql, RowToText, &text);
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
    return 0;
  return static_cast<int>(value);
}

void Database::CheckpointWal(int mode) {
  if (!mLoaded)
    return;
  int logFrames = 0;
  int checkpointed = 0;
  mWalCheckpointV2(GetConnection(), nullptr, mode == 1 ? SQLITE_CHECKPOINT_FULL : SQLITE_CHECKPOINT_PASSIVE, &logFrames,
                   &checkpointed);
}

bool Database::EmptyDatabase() {
  if (!mLoaded)
    return false;
  CLog::Log(kCategory, LogNotice, "EmptyDatabase");
  bool result = false;
  {
    ScopedTransaction transaction(*this);
    // The catalogue's names are written as identifiers: a name is data here, never SQL.
    std::vector<std::string> indexes;
    Execute("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY rootpage DESC",
            CollectFirstColumn, &indexes);
    for (const std::string& name : indexes) {
      const std::string drop = "DROP INDEX " + QuoteSqlIdentifier(name);
      CLog::Log(kCategory, LogDebug, drop);
      Execute(drop);
    }
    std::vector<std::string> tables;
    Execute("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rootpage DESC",
            CollectFirstColumn, &tables);
    for (const std::string& name : tables) {
      const std::string drop = "DROP TABLE " + QuoteSqlIdentifier(name);
      CLog::Log(kCategory, LogDebug, drop);
      Execute(drop);
    }
    result = transaction.Commit();
    if (!result)
      CLog::Log(kCategory, LogWarning, "Database was not cleaned correctly.");
  }
  Execute("VACUUM");
  return result;
}

// ---------------------------------------------------------------------------------------------
// ScopedTransaction

ScopedTransaction::ScopedTransaction(Database& database) : mDatabase(database) {
  mConnection = mDatabase.GetConnection();
  std::lock_guard<std::mutex> lock(mDatabase.GetTransactionMutex());
  auto& transactions = mDatabase.GetTransactions();
  if (transactions.find(mConnection) == transactions.end()) {
    mDatabase.Execute("BEGIN");
    transactions[mConnection] = true;
    mBegan = true;
  } else {
    CLog::Log(kCategory, LogError, "ScopedTransaction: could not begin a transaction on this connection.");
  }
}

bool ScopedTransaction::Commit() {
  if (!mBegan)
    return false;
  std::lock_guard<std::mutex> lock(mDatabase.GetTransactionMutex());
  mCommitted = mDatabase.Execute("COMMIT") == SQLITE_OK;
  mDatabase.GetTransactions().erase(mConnection);
  return mCommitted;
}

void ScopedTransaction::CommitAndRestart() {
  if (!mBegan)
    return;
  std::lock_guard<std::mutex> lock(mDatabase.GetTransactionMutex());
  mDatabase.Execute("COMMIT");
  mDatabase.Execute("BEGIN");
  mCommitted = false;
}

ScopedTransaction::~ScopedTransaction() {
  if (!mBegan || mCommitted)
    return;
  std::lock_guard<std::mutex> lock(mDatabase.GetTransactionMutex());
  mDatabase.Execute("ROLLBACK");
  mDatabase.GetTransactions().erase(mConnection);
}

} // namespace Norvane::JuceNorvaneLib
