#pragma once

// The one door to the preset database: SQLite bound at run time (never linked), SQL text run on
// one connection per thread, busy retries and transaction guards.

#include "basictools/DynamicLibrary.h"

#include <sqlite3.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Norvane::JuceNorvaneLib {

// A connection that could not be opened.
class DatabaseError : public std::exception {
public:
  DatabaseError(int code, std::string message) : mCode(code), mMessage(std::move(message)) {}
  const char* what() const noexcept override { return mMessage.c_str(); }
  int GetCode() const { return mCode; }

private:
  int32_t mCode;
  std::string mMessage;
};

// Every single quote doubled, for use inside an SQL string literal.
std::string EscapeSqlQuotes(const std::string& text);
// A name written as an SQL identifier: between double quotes, inner double quotes doubled.
std::string QuoteSqlIdentifier(const std::string& name);

// Row handler contract of sqlite3_exec: (context, column count, column texts or null, names).
using RowHandler = int (*)(void*, int, char**, char**);

// Single-column rows into a std::string (context); the last such row wins, NULL gives "".
int RowToText(void* context, int columns, char** values, char** names);
// Single-column rows parsed as an unsigned decimal number into a uint64_t (context); other rows
// are ignored. A text that is no number throws, which ends the query.
int RowToUnsigned(void* context, int columns, char** values, char** names);

// Every non-NULL column of every row appended to a std::vector<std::string> (context); the
// column count is the first row's.
int RowsToTexts(void* context, int columns, char** values, char** names);

class Database {
public:
  // Result of Execute while the library is not loaded.
  static constexpr int kNotLoaded = 57005;
  static constexpr const char* kLibraryBaseName = "libsqlite";
  static constexpr const char* kDefaultSystemLibrary = "libsqlite3.so.0";

  // Loads and binds the library, then opens the main connection. Throws DatabaseError when the
  // main connection cannot be opened, and the folder lookup's runtime error when no shared folder
  // holds the library and the system fallback is off.
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The soname loaded when no shared folder holds the library or it fails to load; empty turns
  // the fallback off. Read by the next construction.
  static void SetSystemLibraryName(const std::string& soname);
  static std::string GetSystemLibraryName();

  void OpenDatabase(const std::string& path);
  void Open(const std::string& path, sqlite3*& slot, int busyTimeoutMs);
  sqlite3* GetConnection();
  void OpenThreadConnection();
  void CloseThreadConnection();
  // Connections opened by OpenThreadConnection and not closed yet.
  std::size_t GetThreadConnectionCount();

  int Execute(const std::string& sql, RowHandler handler = nullptr, void* context = nullptr);
  // The first number of the last single-column row; 0 for no row, NULL, no number or a value out
  // of int range.
  int ExecuteScalarInt(const std::string& sql);
  // 0 passive, 1 full.
  void CheckpointWal(int mode);
  bool EmptyDatabase();

  bool IsLoaded() const { return mLoaded; }
  const std::string& GetPath() const { return mPath; }
  int GetBusyTimeout() const { return mBusyTimeout; }

  // Transaction registry, used by ScopedTransaction.
  std::mutex& GetTransactionMutex() { return mTransactionMutex; }
  std::unordered_map<sqlite3*, bool>& GetTransactions() { return mTransactions; }

  DynamicLibrary mSharedSQLite;

  std::function<int(sqlite3*)> mClose;                                        // sqlite3_close
  std::function<int(const char*, sqlite3**)> mOpen;                           // sqlite3_open
  std::function<int(sqlite3*, int)> mBusyTimeoutFn;                           // sqlite3_busy_timeout
  std::function<int(sqlite3*, const char*, RowHandler, void*, char**)> mExec; // sqlite3_exec
  std::function<int(sqlite3*, const char*, int (*)(void*, int, char**, char**, int*), void*, char**)>
      mExecBlob;                                                                         // sqlite3_exec_blob (optional)
  std::function<void(void*)> mFree;                                                      // sqlite3_free
  std::function<int(sqlite3*, const char*, int, int*, int*)> mWalCheckpointV2;           // sqlite3_wal_checkpoint_v2
  std::function<const char*(sqlite3*)> mErrmsg;                                          // sqlite3_errmsg
  std::function<int(sqlite3*, const char*, int, sqlite3_stmt**, const char**)> mPrepare; // sqlite3_prepare
  std::function<int(sqlite3*, const char*, int, sqlite3_stmt**, const char**)> mPrepareV2; // sqlite3_prepare_v2
  std::function<int(sqlite3_stmt*, int, const void*, int, void (*)(void*))> mBindBlob;     // sqlite3_bind_blob
  std::function<int(sqlite3_stmt*)> mStep;                                                 // sqlite3_step
  std::function<int(sqlite3_stmt*)> mFinalize;                                             // sqlite3_finalize
  std::function<int(sqlite3_stmt*, int)> mColumnBytes;                                     // sqlite3_column_bytes
  std::function<const void*(sqlite3_stmt*, int)> mColumnBlob;                              // sqlite3_column_blob

private:
  void LoadLibrary();
  bool BindFunctions();
  void CloseConnection(sqlite3*& connection);

  sqlite3* mMainConnection = nullptr;
  std::mutex mConnectionMutex;
  std::unordered_map<int64_t, sqlite3*> mThreadConnections;
  std::string mPath;
  int32_t mBusyTimeout = 1000;
  bool mLoaded = false;
  std::mutex mTransactionMutex;
  std::unordered_map<sqlite3*, bool> mTransactions;
};

// One transaction on the calling thread's connection; rolled back unless committed. A second
// guard on a connection that already has one logs the refusal and does nothing at all.
class ScopedTransaction {
public:
  explicit ScopedTransaction(Database& database);
  ~ScopedTransaction();
  ScopedTransaction(const ScopedTransaction&) = delete;
  ScopedTransaction& operator=(const ScopedTransaction&) = delete;

  bool Commit();
  // Stores the work so far and goes on in a new transaction.
  void CommitAndRestart();
  bool HasBegun() const { return mBegan; }

private:
  Database& mDatabase;
  sqlite3* mConnection = nullptr;
  bool mCommitted = false;
  bool mBegan = false;
};

} // namespace Norvane::JuceNorvaneLib
