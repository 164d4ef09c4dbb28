#include "basictools/DynamicLibrary.h"
#include "basictools/MultiThreadLoader.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace Norvane {
namespace {

TEST(DynamicLibrary, MissingFileFailsWithTheSystemText) {
  DynamicLibrary lib;
  EXPECT_FALSE(lib.LoadLib("/nonexistent/folder/libnothing.so", true));
  EXPECT_EQ(lib.mHandle, nullptr);
  EXPECT_NE(lib.mError.find("libnothing.so"), std::string::npos) << lib.mError;

  DynamicLibrary relative;
  EXPECT_FALSE(relative.LoadLib("TestDylib.so", false));
  EXPECT_FALSE(relative.mError.empty());
  EXPECT_FALSE(relative.mOption);
}

TEST(DynamicLibrary, LoadsAndResolvesASymbol) {
  DynamicLibrary lib;
  ASSERT_TRUE(lib.LoadLib(LUMI_TEST_DYLIB, true)) << lib.mError;
  auto answer = reinterpret_cast<int (*)()>(lib.GetSymbol("LumiTestAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(lib.GetSymbol("NoSuchSymbol"), nullptr);
}

class CountingLoader : public MultiThreadLoader {
public:
  static inline std::atomic<int> sReads{0};
  int ReadContent(const std::string& argument) override {
    ++sReads;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return argument == "host" ? 1 : 2;
  }
};

TEST(MultiThreadLoader, OneReadForManyThreads) {
  CountingLoader::sReads = 0;
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<int> statuses(kThreads, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      CountingLoader loader;
      start.arrive_and_wait();
      statuses[i] = loader.Load("/virtual/once.xml", "host");
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(CountingLoader::sReads.load(), 1);
  for (int s : statuses)
    EXPECT_EQ(s, 1);
}

class ThrowingLoader : public MultiThreadLoader {
public:
  int mReads = 0;
  int ReadContent(const std::string&) override {
    ++mReads;
    throw std::runtime_error("broken document");
  }
};

TEST(MultiThreadLoader, AThrowingLoadIsAFailureForever) {
  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\n");
  ThrowingLoader first;
  EXPECT_EQ(first.Load("/virtual/broken.xml", "host"), 2);
  EXPECT_EQ(first.GetFileName(), "/virtual/broken.xml");
  ThrowingLoader second;
  EXPECT_EQ(second.Load("/virtual/broken.xml", "host"), 2);
  log.Finish();
  EXPECT_EQ(first.mReads, 1);
  EXPECT_EQ(second.mReads, 0);
  EXPECT_TRUE(log.Capture().Contains("[XML] Error on parse file /virtual/broken.xml : broken document"));
}

} // namespace
} // namespace Norvane
