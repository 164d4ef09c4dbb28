// The JSON statistics dump: the fixed layout, what each option writes, recordings against
// histories, and the file and log failures.
#include "tests/jucenorvanelib/performance/PerformanceTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace Norvane::JuceNorvaneLib::Performance {
namespace {

using namespace Test;
using nlohmann::json;

const std::string kHeader = R"({
  "testSuites": [
    {
      "name": "Lumitone",
      "date": "20240131-142530",
      "tests": [
        {
          "name": "Unnamed",
          "dataPoints": [
)";

const std::string kFooter = R"(          ]
        }
      ]
    }
  ]
}
)";

const std::string kGolden = kHeader + R"(            {
              "name": "Audio Engine Creation",
              "unit": "ms",
              "values":[85]
            }
,            {
              "name": "Peak memory",
              "unit": "MB",
              "values":[312.5]
            }
,            {
              "name": "AudioProcessing:total time",
              "unit": "ms",
              "values":[1.25,1.5]
            }
,            {
              "name": "AudioProcessing:NumSamples",
              "unit": "count",
              "values":[512]
            }
,            {
              "name": "AudioProcessing:MainSlot",
              "unit": "us/sample",
              "values":[0.75,0.8]
            }
,            {
              "name": "AudioProcessing:SlotA",
              "unit": "us/sample",
              "values":[0,0]
            }
,            {
              "name": "AudioProcessing:SlotB",
              "unit": "us/sample",
              "values":[0,0]
            }
)" + kFooter;

const DumpOptions kConsoleOptions{true, true, true, false, true};

class StatisticsDumpTest : public Norvane::Test::TempDirTest {
protected:
  void SetUp() override {
    PerformanceManagerImpl::Environment environment;
    environment.memory = [this](MemoryUsage& usage) {
      usage = {200'000'000, 327'680'000};
      return mMemoryKnown;
    };
    environment.localTime = [] {
      std::tm time{};
      time.tm_year = 2024 - 1900;
      time.tm_mon = 0;
      time.tm_mday = 31;
      time.tm_hour = 14;
      time.tm_min = 25;
      time.tm_sec = 30;
      return time;
    };
    mManager = DetachedManager(std::move(environment));
  }

  // Dumps into a fresh file and returns its text; the text must parse.
  std::string Dump(const DumpOptions& options) {
    const std::string path = mTemp / ("dump" + std::to_string(mDumps++) + ".json");
    mManager->DumpStatistics(path, options);
    const std::string text = Norvane::Test::TempDir::Read(path);
    EXPECT_TRUE(json::accept(text)) << text;
    return text;
  }

  // The (name, values) pairs of a dump, in order, with its test name.
  struct Parsed {
    std::string testName;
    std::vector<std::pair<std::string, json>> points;
    std::vector<std::string> Names() const {
      std::vector<std::string> names;
      for (const auto& point : points)
        names.push_back(point.first);
      return names;
    }
    json Values(const std::string& name) const {
      for (const auto& point : points)
        if (point.first == name)
          return point.second;
      return nullptr;
    }
  };
  static Parsed Parse(const std::string& text) {
    const json document = json::parse(text);
    const json& test = document["testSuites"][0]["tests"][0];
    Parsed parsed{test["name"].get<std::string>(), {}};
    for (const json& point : test["dataPoints"])
      parsed.points.emplace_back(point["name"].get<std::string>(), point["values"]);
    return parsed;
  }

  void PushBlocks(std::initializer_list<float> times, uint16_t numSamples = 512) {
    for (float time : times)
      mManager->PushAudioTiming(Block(time, numSamples));
    mManager->DrainQueues();
  }

  std::unique_ptr<PerformanceManagerImpl> mManager;
  bool mMemoryKnown = true;
  int mDumps = 0;
};

const std::vector<std::string> kAudioSeries = {"AudioProcessing:total time", "AudioProcessing:NumSamples",
                                               "AudioProcessing:MainSlot", "AudioProcessing:SlotA",
                                               "AudioProcessing:SlotB"};
const std::vector<std::string> kRenderSeries = {"RenderFrame",
                                                "RenderFrame::MessageManagerLock",
                                                "RenderFrame::Repaint",
                                                "RenderFrame::RenderOpenGL",
                                                "RenderFrame::SwapBuffers",
                                                "GPU"};

TEST_F(StatisticsDumpTest, GoldenFile) {
  mManager->SetNamedDataPoint("Audio Engine Creation", "ms", 85.0f);
  mManager->PushAudioTiming(Block(1.25f, 512, 48000.0f, 0.75f));
  mManager->PushAudioTiming(Block(1.5f, 512, 48000.0f, 0.8f));
  mManager->DrainQueues();
  EXPECT_EQ(Dump({true, false, true, false, false}), kGolden);
}

TEST_F(StatisticsDumpTest, ConsoleOptionsWithoutRecordingOrFrames) {
  mManager->SetNamedDataPoint("UIBuilder::BuildUI", "ms", 120.0f);
  PushBlocks({1.0f, 2.0f, 3.0f});
  const Parsed parsed = Parse(Dump(kConsoleOptions));
  EXPECT_EQ(parsed.testName, "Unnamed");
  std::vector<std::string> expected = {"UIBuilder::BuildUI", "Peak memory"};
  expected.insert(expected.end(), kAudioSeries.begin(), kAudioSeries.end());
  expected.insert(expected.end(), kRenderSeries.begin(), kRenderSeries.end());
  EXPECT_EQ(parsed.Names(), expected);
  EXPECT_EQ(parsed.Values("AudioProcessing:total time"), json::parse("[1,2,3]"));
  for (const std::string& series : kRenderSeries)
    EXPECT_EQ(parsed.Values(series), json::array()) << series;
}

TEST_F(StatisticsDumpTest, RecordingIsDumpedUnderItsNameThenTheHistoriesAgain) {
  PushBlocks({1.0f});
  mManager->StartRecording("Preset sweep");
  PushBlocks({2.0f, 3.0f}, 256);
  mManager->PushRenderStatistics(Frame(16.0f, 0.5f));
  mManager->DrainQueues();
  mManager->StopRecording();
  PushBlocks({4.0f});

  Parsed parsed = Parse(Dump(kConsoleOptions));
  EXPECT_EQ(parsed.testName, "Preset sweep");
  EXPECT_EQ(parsed.Values("AudioProcessing:total time"), json::parse("[2,3]"));
  EXPECT_EQ(parsed.Values("AudioProcessing:NumSamples"), json::parse("[256]"));
  EXPECT_EQ(parsed.Values("RenderFrame"), json::parse("[16]"));
  EXPECT_EQ(parsed.Values("GPU"), json::parse("[0.5]"));

  parsed = Parse(Dump(kConsoleOptions));
  EXPECT_EQ(parsed.testName, "Unnamed");
  EXPECT_EQ(parsed.Values("AudioProcessing:total time"), json::parse("[1,2,3,4]"));
  EXPECT_EQ(parsed.Values("AudioProcessing:NumSamples"), json::parse("[512,256,256,512]"));
  EXPECT_EQ(parsed.Values("RenderFrame"), json::parse("[16]"));
}

TEST_F(StatisticsDumpTest, LiveOnlyAndKeptRecordings) {
  mManager->StartRecording("take");
  PushBlocks({2.0f});
  mManager->StopRecording();
  PushBlocks({3.0f});
  EXPECT_EQ(Parse(Dump({true, false, false, true, false})).Values("AudioProcessing:total time"), json::parse("[2,3]"));
  // Without clearAfter the recording and its name stay for the next dump.
  for (int i = 0; i < 2; ++i) {
    const Parsed parsed = Parse(Dump({true, false, false, false, false}));
    EXPECT_EQ(parsed.testName, "take");
    EXPECT_EQ(parsed.Values("AudioProcessing:total time"), json::parse("[2]"));
  }
}

TEST_F(StatisticsDumpTest, AudioOnlyWithoutRecordsWritesNoDataPoint) {
  EXPECT_EQ(Dump({true, false, false, false, false}), kHeader + kFooter);
}

TEST_F(StatisticsDumpTest, NamedOnlyWithoutMemory) {
  mMemoryKnown = false;
  PushBlocks({1.0f});
  mManager->SetNamedDataPoint("Boot first message", "s", 0.5f);
  const Parsed parsed = Parse(Dump({false, false, true, false, false}));
  EXPECT_EQ(parsed.Names(), (std::vector<std::string>{"Boot first message"}));
}

TEST_F(StatisticsDumpTest, NamesAreEscapedAndOddNumbersAreNull) {
  const std::string name = "Load 'Say \"Hi\" \\ Bye\n\x01'";
  mManager->SetNamedDataPoint(name, "\"", std::numeric_limits<float>::quiet_NaN());
  mManager->SetNamedDataPoint("Broken \xff name", "ms", std::numeric_limits<float>::infinity());
  mManager->StartRecording("Take \"1\"");
  mManager->PushAudioTiming(Block(-std::numeric_limits<float>::infinity()));
  mManager->DrainQueues();
  mManager->StopRecording();
  const std::string text = Dump({true, false, true, false, false});
  ASSERT_TRUE(json::accept(text));
  const json document = json::parse(text);
  const json& test = document["testSuites"][0]["tests"][0];
  EXPECT_EQ(test["name"], "Take \"1\"");
  std::map<std::string, json> points;
  for (const json& point : test["dataPoints"])
    points[point["name"].get<std::string>()] = point;
  ASSERT_EQ(points.count(name), 1u) << text;
  EXPECT_EQ(points[name]["unit"], "\"");
  EXPECT_EQ(points[name]["values"], json::parse("[null]"));
  EXPECT_EQ(points["Broken \xef\xbf\xbd name"]["values"], json::parse("[null]"));
  EXPECT_EQ(points["AudioProcessing:total time"]["values"], json::parse("[null]"));
}

TEST_F(StatisticsDumpTest, EmptyPathLogsTheText) {
  Norvane::Test::ScopedConsoleLog log(kLogConf);
  mManager->SetNamedDataPoint("Audio Engine Creation", "ms", 85.0f);
  mManager->PushAudioTiming(Block(1.25f, 512, 48000.0f, 0.75f));
  mManager->PushAudioTiming(Block(1.5f, 512, 48000.0f, 0.8f));
  mManager->DrainQueues();
  mManager->DumpStatistics("", {true, false, true, false, false});
  EXPECT_TRUE(log.Capture().Contains("Stats dump:\n" + kGolden));
}

TEST_F(StatisticsDumpTest, FileFailuresAreLoggedAndTheRecordingsStillCleared) {
  struct Case {
    std::string path;
    std::string line;
  };
  const std::vector<Case> cases = {
      {mTemp / "missing/folder/perflog.json",
       "Failed to open file for write:" + (mTemp / "missing/folder/perflog.json")},
      {"/dev/full", "Failed to write file:/dev/full"}, // opens, then every write fails
  };
  for (const Case& c : cases) {
    Norvane::Test::ScopedConsoleLog log(kLogConf);
    mManager->StartRecording("lost");
    PushBlocks({2.0f});
    mManager->StopRecording();
    mManager->DumpStatistics(c.path, kConsoleOptions);
    EXPECT_TRUE(log.Capture().Contains(c.line)) << c.line;
    const Parsed parsed = Parse(Dump({true, false, false, false, false}));
    EXPECT_EQ(parsed.testName, "Unnamed") << c.path;
  }
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::Performance
