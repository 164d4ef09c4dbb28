#include "basictools/Log.h"

#include "basictools/Resources.h"
#include "basictools/stlutils/StringUtils.h"
#include "platform/os/KnownFolders.h"
#include "platform/os/Threads.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace Norvane {
namespace {

const char* const kLevelNames[CLog::kLevelCount] = {"debug", "info", "notice", "warning", "error", "except", "assert"};

// A log.conf line holds at most this many characters; the rest of a longer line is dropped.
constexpr std::size_t kMaxConfLine = 255;

// A base-10 integer that must begin with a digit and fit in 32 bits; anything else is 0.
int StrictInt(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  std::size_t signPos = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    ++i;
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
    return 0;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str() + signPos, &end, 10);
  if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
    return 0;
  return static_cast<int>(value);
}

bool HasSeparator(const std::string& name) { return name.find_first_of("/\\") != std::string::npos; }

} // namespace

std::string_view CLog::FileOf(const SourcePlace& place) {
  std::string_view file = place.file ? place.file : "";
  if (auto slash = file.find_last_of("/\\"); slash != std::string_view::npos)
    file.remove_prefix(slash + 1);
  return file;
}

std::ostream& operator<<(std::ostream& out, const SourcePlace& place) {
  const std::string_view file = CLog::FileOf(place);
  std::string_view function = place.function ? place.function : "";
  if (auto colon = function.find_last_of(':'); colon != std::string_view::npos)
    function.remove_prefix(colon + 1);
  return out << file << ":" << place.line << " [" << function << "] ";
}

// ---------------------------------------------------------------------------------------------
// Configuration

CLog::Config::Config() = default;
CLog::Config::~Config() = default;
CLog::Config::Config(Config&&) noexcept = default;
CLog::Config& CLog::Config::operator=(Config&&) noexcept = default;

CLog::Config CLog::Config::ParseFile(const std::string& path) {
  Config config;
  std::ifstream in(path);
  if (!in.is_open())
    return config;

  int debugAll = 0;
  std::string raw;
  while (std::getline(in, raw)) {
    if (raw.size() > kMaxConfLine)
      raw.resize(kMaxConfLine);
    std::string line;
    line.reserve(raw.size());
    for (char c : raw)
      if (c != '\r' && c != '\n')
        line.push_back(c);

    if (line.find_first_not_of(" \t") == std::string::npos)
      continue;
    if (line.compare(0, 2, "//") == 0 || line[0] == '#')
      continue;

    std::vector<std::string> fields;
    for (std::size_t pos = 0; (pos = line.find_first_not_of(" \t", pos)) != std::string::npos;) {
      std::size_t end = line.find_first_of(" \t", pos);
      if (end == std::string::npos)
        end = line.size();
      fields.push_back(line.substr(pos, end - pos));
      pos = end;
    }
    if (fields[0].compare(0, 5, "PERF_") == 0)
      continue;
    if (fields.size() != 2) {
      std::cout << "## WARNING : this line is ignored as not well-formed " << line << "\n";
      continue;
    }

    const std::string& key = fields[0];
    const std::string& value = fields[1];
    auto echo = [&] { std::cout << "## " << key << " : " << value << "\n"; };
    if (key == "OutputFile") {
      echo();
      config.mOutputFile = value;
    } else if (key == "ExtendedFilename") {
      echo();
      if (config.mLogRotate == 0)
        config.mExtendedFilename = stlutils::AtoiPrefix(value) > 0;
    } else if (key == "LogRotate") {
      echo();
      config.mLogRotate = stlutils::AtoiPrefix(value);
      if (config.mLogRotate > 0)
        config.mExtendedFilename = false;
    } else if (key == "LogInRelease") {
      echo();
      config.mLogInRelease = stlutils::AtoiPrefix(value) > 0;
    } else if (key == "LogOutputColors") {
      echo();
      config.mLogOutputColors = stlutils::AtoiPrefix(value) > 0;
    } else if (key == "DebugAllFlag") {
      echo();
      debugAll = StrictInt(value);
    } else if (key == "CsvFormat") {
      echo();
      config.mCsvFormat = stlutils::AtoiPrefix(value) > 0;
    } else {
      int level = debugAll >= 1 ? LogDebug : LevelFromName(value);
      config.mCategories.emplace(key, level); // the first line for a category wins
    }
  }
  return config;
}

// ---------------------------------------------------------------------------------------------
// Logger

int64_t CLog::Now100ns() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
}

CLog::CLog() {
  std::cout.clear();
  mStartTime.store(Now100ns());
}

CLog::~CLog() {
  std::lock_guard<std::mutex> output(mOutputMutex);
  CloseOutputLocked();
}

// Gives standard output its own buffer back before the log file closes, so nothing is ever
// written into a closed file's buffer.
void CLog::CloseOutputLocked() {
  if (mSavedCoutBuf) {
    std::cout.flush();
    std::cout.rdbuf(mSavedCoutBuf);
    mSavedCoutBuf = nullptr;
  }
  if (mConfig.mStream) {
    mConfig.mStream->close();
    mConfig.mStream.reset();
  }
  mConfig.mFileOpen = false;
}

const char* CLog::LevelName(int level) {
  if (level < 0 || level >= kLevelCount)
    return "unknown";
  return kLevelNames[level];
}

int CLog::LevelFromName(std::string_view name) {
  for (int i = 0; i < kLevelCount; ++i)
    if (name == kLevelNames[i])
      return i;
  std::cout << "Log level " << name << " not existing." << "\n";
  return LogError;
}

void CLog::Init(const std::string& confPath, const std::string& outputFileOverride, bool reportMissing) {
  bool replaced = false;
  if (confPath.empty()) {
    std::cout << "#### Log conf file empty." << "\n";
  } else {
    std::cout << std::left;
    bool readable = std::ifstream(confPath).is_open();
    if (!readable) {
      if (reportMissing)
        std::cout << "Conf file " << confPath << " not found." << "\n";
    } else {
      Config parsed = Config::ParseFile(confPath);
      Config old;
      {
        std::scoped_lock lock(mStateMutex, mOutputMutex);
        CloseOutputLocked();
        old = std::move(mConfig);
        mConfig = std::move(parsed);
        mConfig.mFileOpen = false;
        mActive.store(mConfig.mLogInRelease);
      }
      replaced = true;
      // Console attach/allocate: standard output already leads to a terminal or a file here.
    }
  }

  std::string name;
  bool extended = false;
  int rotate = 0;
  bool fileOpen = false;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    if (!outputFileOverride.empty())
      mConfig.mOutputFile = outputFileOverride;
    name = mConfig.mOutputFile;
    extended = mConfig.mExtendedFilename;
    rotate = mConfig.mLogRotate;
    fileOpen = mConfig.mFileOpen;
  }
  // A configuration that could not be read leaves the open log file alone: reopening it would
  // truncate it and stamp its name a second time.
  if (!replaced && outputFileOverride.empty() && fileOpen)
    return;
  OpenOutputFile(name, extended, rotate);
  std::lock_guard<std::mutex> lock(mStateMutex);
  mConfig.mOutputFile = name;
}

void CLog::OpenOutputFile(std::string& name, bool extendedFilename, int rotateCount) {
  if (name.empty())
    return;
  if (!HasSeparator(name)) {
    std::string desktop = Platform::GetKnownFolder(Platform::KnownFolder::Desktop).value_or("");
    name = desktop + "/" + name;
  }
  if (rotateCount > 0) {
    std::size_t dot = name.find_last_of('.');
    std::size_t insertAt = name.size();
    if (dot != std::string::npos && name.find_first_of("/\\", dot) == std::string::npos)
      insertAt = dot;
    std::string indexFile = name;
    indexFile.insert(insertAt, "_N");
    int index = 0;
    {
      std::ifstream in(indexFile);
      long long previous = 0;
      if (in.is_open() && (in >> previous))
        index = static_cast<int>(((previous + 1) % rotateCount + rotateCount) % rotateCount);
    }
    {
      std::ofstream out(indexFile, std::ios::trunc);
      out << index;
    }
    std::string suffix = std::to_string(index);
    suffix.insert(suffix.begin(), '_');
    name.insert(insertAt, suffix);
  } else if (extendedFilename) {
    std::time_t seconds = static_cast<std::time_t>(GetStartTime() / 10000000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64];
    std::string stamp = asctime_r(&local, buffer) ? buffer : "";
    for (char& c : stamp)
      c = c == ' ' ? '_' : c == ':' ? '-' : c;
    if (!stamp.empty() && stamp.back() == '\n')
      stamp.pop_back();
    std::string year = stamp.substr(stamp.find_last_of('_') + 1);
    std::string head = stamp.size() > 5 ? stamp.substr(0, stamp.size() - 5) : std::string();
    std::size_t firstUnderscore = head.find('_');
    head = firstUnderscore == std::string::npos ? std::string() : head.substr(firstUnderscore);
    name += "_" + year + head;
  }

  auto stream = std::make_unique<std::ofstream>(name, std::ios::out | std::ios::trunc);
  std::scoped_lock lock(mStateMutex, mOutputMutex);
  CloseOutputLocked();
  if (!stream->is_open()) {
    mActive.store(mConfig.mLogInRelease);
    return;
  }
  mConfig.mStream = std::move(stream);
  mConfig.mFileOpen = true;
  mActive.store(true);
  std::cout << "#### Redirect stdout to file " << name << "\n";
  std::cout.flush();
  mSavedCoutBuf = std::cout.rdbuf(mConfig.mStream->rdbuf());
  std::cout << "#### Stdout redirected to file " << name << "\n";
  std::cout.flush();
}

void CLog::SetCategoryLevel(std::string_view category, int level) {
  std::lock_guard<std::mutex> config(mMutex);
  std::cout << "[LOG] Setting category " << category << " to level " << LevelName(level) << "\n";
  std::lock_guard<std::mutex> lock(mStateMutex);
  auto it = mConfig.mCategories.find(category);
  if (it == mConfig.mCategories.end())
    mConfig.mCategories.emplace(std::string(category), level);
  else
    it->second = level;
}

void CLog::Assert(bool condition, const char* conditionText, const char* file, int line, std::string_view message) {
  if (condition)
    return;
  const char* text = conditionText ? conditionText : "";
  Log("internal", LogError, "assert fail  => ", text, "\n", "at file : ", file ? file : "", ":", line, "\n", message);
  if (GetInstance()->IsEnabled("internal", LogExcept))
    throw std::logic_error(text);
}

bool CLog::IsEnabled(std::string_view category, int level) {
  if (!mActive.load(std::memory_order_relaxed))
    return false;
  std::lock_guard<std::mutex> lock(mStateMutex);
  if (!mConfig.mLogInRelease && !mConfig.mFileOpen)
    return false;
  auto it = mConfig.mCategories.find(category);
  if (it != mConfig.mCategories.end())
    return level >= it->second;
  mConfig.mCategories.emplace(std::string(category), LogWarning);
  return level >= LogWarning;
}

std::string CLog::FormatLine(std::string_view category, int level, const std::ostringstream& message) const {
  std::ostringstream line;
  line << std::left << "| " << std::setw(9) << (Now100ns() - GetStartTime()) / 10000 << " | T" << std::setw(5)
       << Platform::CurrentThreadId() << " | " << std::setw(mCategoryWidth & 0xFF) << category << " | "
       << std::setw(7) << LevelName(level) << " | " << message.view() << "\n";
  return line.str();
}

std::string CLog::FormatCsvLine(std::string_view category, int level, const std::ostringstream& message) const {
  std::string text(message.view());
  std::string quoted;
  quoted.reserve(text.size() + 8);
  for (char c : text) {
    quoted.push_back(c);
    if (c == '"')
      quoted.push_back('"');
  }
  std::ostringstream line;
  line << (Now100ns() - GetStartTime()) / 10000 << "," << Platform::CurrentThreadId() << "," << category << ","
       << LevelName(level) << ",\"" << quoted << "\"\n";
  return line.str();
}

void CLog::Write(std::string_view category, int level, const std::ostringstream& message) {
  bool csv, fileOpen, console, colors;
  {
    std::lock_guard<std::mutex> lock(mStateMutex);
    csv = mConfig.mCsvFormat;
    fileOpen = mConfig.mFileOpen;
    console = mConfig.mLogInRelease;
    colors = mConfig.mLogOutputColors;
  }
  const std::string line = csv ? FormatCsvLine(category, level, message) : FormatLine(category, level, message);
  {
    std::lock_guard<std::mutex> output(mOutputMutex);
    // The file may have been swapped since the flags were read: decide on what is open now.
    if (mConfig.mStream) {
      std::cout << line;
      std::cout.flush();
    } else if (console) {
      const bool colored = colors;
      if (colored && level == LogWarning)
        std::cout << "\x1b[1;33m";
      else if (colored && level == LogError)
        std::cout << "\x1b[1;31m";
      std::cout << line;
      if (colored)
        std::cout << "\x1b[0m";
      std::cout.flush();
    }
  }
  (void)fileOpen;
  if (Output* listener = mListener.load())
    listener->Print(line);
}

CLog::Settings CLog::GetSettings() const {
  std::lock_guard<std::mutex> lock(mStateMutex);
  return Settings{mConfig.mCategories,     mConfig.mOutputFile,      mConfig.mLogRotate, mConfig.mExtendedFilename,
                  mConfig.mLogInRelease,   mConfig.mLogOutputColors, mConfig.mFileOpen,  mConfig.mCsvFormat};
}

// ---------------------------------------------------------------------------------------------

void LogErrorInCategory(const std::string& category, const std::string& message) {
  CLog::Log(category, LogError, message);
}

namespace {
std::mutex gInitLogMutex;
int gInitLogUsers = 0;
} // namespace

void InitLogFromResources() {
  std::lock_guard<std::mutex> lock(gInitLogMutex);
  if (gInitLogUsers == 0) {
    std::string path;
    if (Resources::GetInstance()->FindFile("log.conf", path, false)) {
      CLog* log = CLog::GetInstance();
      std::lock_guard<std::mutex> config(log->GetMutex());
      log->Init(GetParentFolder(path) + "/" + "log.conf", "", true);
    }
  }
  ++gInitLogUsers;
}

void ReleaseLogFromResources() {
  std::lock_guard<std::mutex> lock(gInitLogMutex);
  if (gInitLogUsers > 0 && --gInitLogUsers == 0)
    CSingleton<CLog>::DestroyInstance();
}

void SetCurrentThreadName(const std::string& name) { Platform::SetCurrentThreadName(name); }

} // namespace Norvane
