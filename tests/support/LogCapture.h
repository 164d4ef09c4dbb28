#pragma once

#include "basictools/Log.h"

#include <mutex>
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

// Switches console logging on (every category from `threshold` up) with a captured listener.
// Standard output is captured meanwhile so the console lines stay out of the test report.
inline void EnableConsoleLogging(const std::string& confPath) {
  CLog* log = CLog::GetInstance();
  std::lock_guard<std::mutex> lock(log->GetMutex());
  log->Init(confPath, "", true);
}

} // namespace Norvane::Test
