#include "tests/support/LogCapture.h"

#include <iostream>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace Norvane::Test {

ScopedConsoleLog::ScopedConsoleLog(const std::string& conf) {
  char path[] = "/tmp/lumi-log-conf-XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0)
    close(fd);
  mConfPath = path;
  std::ofstream(mConfPath) << conf;
  CSingleton<CLog>::DestroyInstance();
  mSavedCout = std::cout.rdbuf(mDiverted.rdbuf());
  CLog* log = CLog::GetInstance();
  {
    std::lock_guard<std::mutex> lock(log->GetMutex());
    log->Init(mConfPath, "", true);
  }
  mCapture = std::make_unique<LogCapture>();
}

std::string ScopedConsoleLog::Finish() {
  if (!mFinished) {
    mFinished = true;
    CSingleton<CLog>::DestroyInstance();
    std::cout.rdbuf(mSavedCout);
    mPrinted = mDiverted.str();
    std::remove(mConfPath.c_str());
  }
  return mPrinted;
}

ScopedConsoleLog::~ScopedConsoleLog() { Finish(); }

} // namespace Norvane::Test
