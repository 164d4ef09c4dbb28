#pragma once

#include "basictools/Log.h"

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace Norvane::Test {

// Collects every line the logger writes, for tests that check log texts.
class LogCapture : public CLog::Output {
public:
  LogCapture() { CLog::GetInstance()->SetListener(this); }
  ~LogCapture() override {
    if (CSingleton<CLog>::HasInstance() && CLog::GetInstance()->GetListener() == this)
      CLog::GetInstance()->SetListener(nullptr);
  }
  void Print(const std::string& line) override {
    std::lock_guard<std::mutex> lock(mMutex);
    mLines.push_back(line);
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
  }
  bool Contains(const std::string& text) const {
    for (const auto& line : Lines())
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }

private:
  mutable std::mutex mMutex;
  std::vector<std::string> mLines;
};

// Configures the console logger from a log.conf text for one scope and collects its lines.
// std::cout (where the console lines go) is diverted meanwhile so they stay out of the test
// report; gtest's own messages use C stdio and still show. The logger is destroyed on both ends
// so that every test starts from the defaults.
class ScopedConsoleLog {
public:
  explicit ScopedConsoleLog(const std::string& conf);
  ~ScopedConsoleLog();
  LogCapture& Capture() { return *mCapture; }
  // Ends the scope early (stops the capture and destroys the logger); returns what was printed.
  std::string Finish();

private:
  std::string mConfPath;
  std::unique_ptr<LogCapture> mCapture;
  bool mFinished = false;
  std::string mPrinted;
  std::ostringstream mDiverted;
  std::streambuf* mSavedCout = nullptr;
};

} // namespace Norvane::Test
