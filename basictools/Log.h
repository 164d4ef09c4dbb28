#pragma once

#include "basictools/CSingleton.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

namespace Norvane {

enum LogLevel : int {
  LogDebug = 0,
  LogInfo = 1,
  LogNotice = 2,
  LogWarning = 3,
  LogError = 4,
  LogExcept = 5,
  LogAssert = 6,
};

// Appended to a message by NV_LOG, put before it by NV_LOG_AT: "file.cpp:12 [Function] ".
struct SourcePlace {
  const char* file;
  int line;
  const char* function;
};
std::ostream& operator<<(std::ostream& out, const SourcePlace& place);

// The process-wide logger. Thresholds per category come from log.conf; a message below its
// threshold is never formatted.
class CLog : public CSingleton<CLog> {
  friend class CSingleton<CLog>;

public:
  // Listener that receives every written line (the editor's log view).
  class Output {
  public:
    virtual void Print(const std::string& line) = 0;
    virtual ~Output() = default;
  };

  struct Config {
    Config();
    ~Config();
    Config(Config&&) noexcept;
    Config& operator=(Config&&) noexcept;

    // Reads log.conf; a file that does not open gives the defaults.
    static Config ParseFile(const std::string& path);

    std::map<std::string, int, std::less<>> mCategories;
    std::string mOutputFile;
    int mLogRotate = 0;
    bool mExtendedFilename = true;
    bool mLogInRelease = false;
    bool mLogOutputColors = true;
    bool mFileOpen = false;
    bool mCsvFormat = false;
    std::unique_ptr<std::ofstream> mStream;
  };

  static constexpr int kLevelCount = 7;
  static const char* LevelName(int level);
  static int LevelFromName(std::string_view name);

  // Configures or reconfigures the logger. The caller holds GetMutex().
  void Init(const std::string& confPath, const std::string& outputFileOverride, bool reportMissing);
  // Resolves the name (changed in place) and opens the log file. Called by Init only.
  void OpenOutputFile(std::string& name, bool extendedFilename, int rotateCount);

  void SetCategoryLevel(std::string_view category, int level);
  bool IsEnabled(std::string_view category, int level);

  std::string FormatLine(std::string_view category, int level, const std::ostringstream& message) const;
  std::string FormatCsvLine(std::string_view category, int level, const std::ostringstream& message) const;
  void Write(std::string_view category, int level, const std::ostringstream& message);

  template <typename... Args> static void Log(std::string_view category, int level, Args&&... args) {
    CLog* log = GetInstance();
    if (!log->IsEnabled(category, level))
      return;
    std::ostringstream stream;
    (stream << ... << std::forward<Args>(args));
    log->Write(category, level, stream);
  }

  // The same line with the source place before the text: "file.cpp:12 [Function] " + message.
  template <typename... Args>
  static void LogWithLocation(std::string_view category, int level, const SourcePlace& place, Args&&... args) {
    Log(category, level, place, std::forward<Args>(args)...);
  }

  // Checks a condition the code relies on. A false one is logged at error level in category
  // "internal"; when that category lets the except level through it also throws
  // std::logic_error carrying the condition text, otherwise the caller continues.
  static void Assert(bool condition, const char* conditionText, const char* file, int line,
                     std::string_view message = {});

  // The condition check: when `condition` is false, logs at error level in "internal"
  // "Condition failed  => " + condition text, a line break, "in file : " + file:line, a line
  // break, then the usual source prefix and the message. Returns the condition.
  template <typename... Args>
  static bool CheckCondition(bool condition, std::string_view conditionText, const SourcePlace& place,
                             Args&&... args) {
    if (!condition)
      Log("internal", LogError, "Condition failed  => ", conditionText, "\nin file : ", FileOf(place), ":",
          place.line, "\n", place, std::forward<Args>(args)...);
    return condition;
  }

  // The bare file name of a source place (the path after its last slash or backslash).
  static std::string_view FileOf(const SourcePlace& place);

  std::mutex& GetMutex() { return mMutex; }
  void SetListener(Output* listener) { mListener.store(listener); }
  Output* GetListener() const { return mListener.load(); }

  // Start time in 100-nanosecond units since 1970; every time stamp is measured from it.
  int64_t GetStartTime() const { return mStartTime.load(); }
  void SetStartTime(int64_t time100ns) { mStartTime.store(time100ns); }

  // Snapshot of the current settings (tests, the log-level editor).
  struct Settings {
    std::map<std::string, int, std::less<>> categories;
    std::string outputFile;
    int logRotate;
    bool extendedFilename, logInRelease, logOutputColors, fileOpen, csvFormat;
  };
  Settings GetSettings() const;

  static int64_t Now100ns();

private:
  CLog();
  ~CLog() override;

  void CloseOutputLocked();

  int mConsole = 0;
  std::atomic<Output*> mListener{nullptr};
  int mCategoryWidth = 11;
  Config mConfig;
  std::atomic<int64_t> mStartTime{0};
  std::mutex mMutex;                // serialises configuration changes (held by Init's caller)
  mutable std::mutex mStateMutex;   // short: the category table and the flags
  std::mutex mOutputMutex;          // one whole line at a time, and the stream swap
  std::atomic<bool> mActive{false}; // LogInRelease or an open file: the cheap early-out
  std::streambuf* mSavedCoutBuf = nullptr;
};

// Logs the message in the category at level error.
void LogErrorInCategory(const std::string& category, const std::string& message);

// Reads log.conf through the resource lookup when the first controller of the process starts.
void InitLogFromResources();
// The matching release: the last one destroys the logger.
void ReleaseLogFromResources();

// Names the calling thread (cut to what the system keeps).
void SetCurrentThreadName(const std::string& name);

} // namespace Norvane

#define NV_LOG(category, level, ...)                                                                                   \
  ::Norvane::CLog::Log((category), (level), __VA_ARGS__, ::Norvane::SourcePlace{__FILE__, __LINE__, __func__})

// CLog::Assert with the condition's text and the source place.
#define NV_ASSERT(condition, ...)                                                                                      \
  ::Norvane::CLog::Assert(static_cast<bool>(condition), #condition, __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

// Checks a condition and logs its text when it fails (CLog::CheckCondition); gives the condition.
#define NV_CHECK_CONDITION(condition, ...)                                                                             \
  ::Norvane::CLog::CheckCondition(static_cast<bool>(condition), #condition,                                            \
                                  ::Norvane::SourcePlace{__FILE__, __LINE__, __func__}, __VA_ARGS__)

// Logs with the source place before the message (CLog::LogWithLocation).
#define NV_LOG_AT(category, level, ...)                                                                                \
  ::Norvane::CLog::LogWithLocation((category), (level), ::Norvane::SourcePlace{__FILE__, __LINE__, __func__},          \
                                   __VA_ARGS__)
