// The engine cache: what InitEngineCache trims and creates ahead, what AddToCacheOrDestroy keeps,
// eviction, taking engines back, the collector thread and the engines' cache notifications.
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "platform/os/Threads.h"
#include "tests/support/TempDir.h"
#include "tests/wrapperlib/NorvaneProcessor/PlugInsManagerTestSupport.h"
#include "wrapperlib/src/NorvaneProcessor/MultiPlugInHandler.h"
#include "wrapperlib/src/NorvaneProcessor/PrePlugInHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Norvane::WrapperLib::HostTests {
namespace {

using ::Norvane::Test::InstanceRecord;
using ::Norvane::Test::TestProcessorProbe;

// Main processor 0 (library V9); processors 1 and 2 share library V5, whose engines are not of
// interface version 6 and hear nothing of the cache.
class PluginCacheTest : public PlugInsManagerFixture {
protected:
  static constexpr int32_t kMain = 0;
  static constexpr int32_t kFirst = 1;
  static constexpr int32_t kSecond = 2;

  void SetUp() override {
    AddProcessor("V9", "Main", true);
    AddProcessor("V5", "First");
    AddProcessor("V5", "Second");
    Loaded();
  }

  void Settings(EngineCacheTable table, uint32_t capacity) {
    Manager().SetEngineCacheSettings(std::move(table), capacity);
  }
  static EngineCacheTable Table(std::initializer_list<EngineCacheEntry> entries) {
    EngineCacheTable table;
    for (const EngineCacheEntry& entry : entries)
      table.emplace(entry.mProcessorId, entry);
    return table;
  }

  PlugInsManager::PluginCache& Cache() { return Manager().GetCache(); }
  TestProcessorProbe& Main() { return Library("V9"); }
  TestProcessorProbe& Others() { return Library("V5"); }
  // The record of the engine's processor in its library's probe.
  int32_t InstanceOf(const PlugInSlot& slot, TestProcessorProbe& probe) {
    return slot.mHandler ? probe.mInstances.Find(slot.mHandler->GetProcessor()) : -1;
  }
  // The name of the thread that destroyed the instance, once it is destroyed.
  std::string DestroyedOn(TestProcessorProbe& probe, int32_t instance) {
    EXPECT_TRUE(probe.mInstances.WaitDestroyed(instance)) << instance;
    return probe.mInstances.Record(instance).mDestructorThread;
  }
};

TEST_F(PluginCacheTest, CapacityZeroEmptiesTheCacheAndKeepsOnlyTheMainEngine) {
  Settings(Table({{kFirst, 2, 2}}), 3);
  Manager().InitEngineCache();
  ASSERT_EQ(Cache().Count(kFirst), 2u);
  const int32_t created = Others().mInstances.Count();

  Settings(Table({{kFirst, 2, 2}}), 0);
  Manager().InitEngineCache();
  EXPECT_EQ(Cache().Size(), 0u);
  EXPECT_EQ(Others().mInstances.Count(), created) << "nothing created";
  // Emptied on the calling thread.
  for (int32_t instance = 0; instance < created; ++instance)
    EXPECT_EQ(DestroyedOn(Others(), instance), Platform::GetCurrentThreadName());

  PlugInSlot engine = NewEngine(kFirst);
  const int32_t instance = InstanceOf(engine, Others());
  EXPECT_FALSE(Manager().AddToCacheOrDestroy(std::move(engine)));
  EXPECT_FALSE(engine.HasEngine());
  EXPECT_EQ(DestroyedOn(Others(), instance), "PluginGC");

  // The main processor's engine is cached all the same.
  EXPECT_TRUE(Manager().PutProcessorInstanceInSlot(Manager().GetSlots()[0], -1, 0));
  EXPECT_EQ(Cache().Count(kMain), 1u);
}

TEST_F(PluginCacheTest, AMinimumAboveTheMaximumIsLowered) {
  Settings(Table({{kFirst, 3, 1}}), 4);
  Manager().InitEngineCache();
  EXPECT_EQ(Cache().Count(kFirst), 1u);
  EXPECT_EQ(Others().mInstances.Count(), 1);
  EXPECT_EQ(Manager().GetEngineCacheSettings().at(kFirst).mMinEngines, 1u);
  EXPECT_TRUE(Log().Contains("Initializing audio engine cache..."));
  EXPECT_TRUE(Log().Contains("Create 1 engines in cache"));
}

// Capacity 4 with the main engine live: 3 places, given out in table order.
TEST_F(PluginCacheTest, EnginesAreCreatedInTableOrderUpToTheCapacity) {
  EngineCacheTable table = Table({{kFirst, 0, 5}, {kSecond, 0, 5}});
  std::vector<int32_t> order;
  for (const auto& [id, entry] : table)
    order.push_back(id);
  table.at(order[0]).mMinEngines = 2;
  table.at(order[1]).mMinEngines = 3;
  Settings(std::move(table), 4);
  Manager().InitEngineCache();
  EXPECT_EQ(Cache().Count(order[0]), 2u);
  EXPECT_EQ(Cache().Count(order[1]), 1u);
  EXPECT_EQ(Others().mInstances.Count(), 3);
  EXPECT_EQ(Manager().CountAllEngines(), 4u);
  EXPECT_TRUE(Log().Contains("Create 3 engines in cache"));
  // Every new engine is ready: initialised and set up.
  for (const int32_t id : order) {
    PlugInSlot slot;
    ASSERT_TRUE(Cache().TakeEngine(id, slot));
    EXPECT_TRUE(slot.mHandler->IsInitialized());
    EXPECT_EQ(slot.mSampleRate, 44100.0f);
    EXPECT_EQ(slot.mProcessorId, id);
  }
}

TEST_F(PluginCacheTest, NothingIsCreatedWhenTheSlotsAloneExceedTheCapacity) {
  ASSERT_TRUE(Manager().PutProcessorInstanceInSlot(Manager().GetSlots()[1], kFirst, 0));
  ASSERT_TRUE(Manager().PutProcessorInstanceInSlot(Manager().GetSlots()[2], kSecond, 0));
  const int32_t before = Others().mInstances.Count();
  Settings(Table({{kFirst, 3, 4}, {kMain, 2, 2}}), 2);
  Manager().InitEngineCache();
  EXPECT_EQ(Others().mInstances.Count(), before);
  EXPECT_EQ(Cache().Size(), 0u);
  EXPECT_TRUE(Log().Contains("Create 0 engines in cache"));
}

TEST_F(PluginCacheTest, LoweringTheMaximumCollectsTheSurplus) {
  Settings(Table({{kFirst, 3, 3}}), 4);
  Manager().InitEngineCache();
  ASSERT_EQ(Cache().Count(kFirst), 3u);
  Settings(Table({{kFirst, 1, 1}}), 4);
  Manager().InitEngineCache();
  EXPECT_EQ(Cache().Count(kFirst), 1u);
  ASSERT_TRUE(Others().mInstances.WaitDestroyedCount(2));
  PlugInSlot kept;
  ASSERT_TRUE(Cache().TakeEngine(kFirst, kept));
  const int32_t keptInstance = InstanceOf(kept, Others());
  for (int32_t instance = 0; instance < 3; ++instance) {
    const InstanceRecord record = Others().mInstances.Record(instance);
    EXPECT_EQ(record.mDestroyed, instance != keptInstance) << instance;
    if (record.mDestroyed) {
      EXPECT_STREQ(record.mDestructorThread, "PluginGC");
    }
  }
}

TEST_F(PluginCacheTest, AProcessorWithoutSettingsGetsAnEmptyEntryAndLosesItsEngine) {
  Settings({}, 4);
  PlugInSlot engine = NewEngine(kSecond);
  const int32_t instance = InstanceOf(engine, Others());
  EXPECT_FALSE(Manager().AddToCacheOrDestroy(std::move(engine)));
  const EngineCacheEntry& entry = Manager().GetEngineCacheSettings().at(kSecond);
  EXPECT_EQ(entry.mProcessorId, kSecond);
  EXPECT_EQ(entry.mMinEngines, 0u);
  EXPECT_EQ(entry.mMaxEngines, 0u);
  EXPECT_EQ(DestroyedOn(Others(), instance), "PluginGC");
}

TEST_F(PluginCacheTest, EvictionSparesEnginesAtTheirMinimum) {
  Settings(Table({{kFirst, 2, 4}}), 4);
  Manager().InitEngineCache();
  ASSERT_EQ(Cache().Count(kFirst), 2u);
  EXPECT_FALSE(Manager().EvictOneCachedEngine());
  EXPECT_EQ(Cache().Count(kFirst), 2u);

  // Above the minimum, the oldest goes.
  PlugInSlot engine = NewEngine(kFirst);
  const int32_t newest = InstanceOf(engine, Others());
  ASSERT_TRUE(Manager().AddToCacheOrDestroy(std::move(engine)));
  ASSERT_EQ(Cache().Count(kFirst), 3u);
  EXPECT_EQ(Cache().GetAgeOrder(), (std::vector<int32_t>{kFirst, kFirst, kFirst}));
  EXPECT_TRUE(Manager().EvictOneCachedEngine());
  EXPECT_EQ(Cache().Count(kFirst), 2u);
  ASSERT_TRUE(Others().mInstances.WaitDestroyedCount(1));
  EXPECT_EQ(Others().mInstances.CountDestroyed(), 1);
  EXPECT_FALSE(Others().mInstances.Record(newest).mDestroyed);
}

// A full cache makes room by evicting, or gives the engine up.
TEST_F(PluginCacheTest, AFullCacheEvictsOrDestroys) {
  Settings(Table({{kFirst, 1, 3}, {kSecond, 0, 3}}), 2);
  Manager().InitEngineCache(); // main live, one First cached: full
  ASSERT_EQ(Manager().CountAllEngines(), 2u);
  PlugInSlot second = NewEngine(kSecond);
  EXPECT_FALSE(Manager().AddToCacheOrDestroy(std::move(second))) << "First is at its minimum";
  EXPECT_EQ(Cache().Count(kSecond), 0u);

  Settings(Table({{kFirst, 0, 3}, {kSecond, 0, 3}}), 2);
  PlugInSlot again = NewEngine(kSecond);
  EXPECT_TRUE(Manager().AddToCacheOrDestroy(std::move(again)));
  EXPECT_EQ(Cache().Count(kSecond), 1u);
  EXPECT_EQ(Cache().Count(kFirst), 0u);
}

TEST_F(PluginCacheTest, TakingFromAnEmptyCacheLeavesTheSlotAlone) {
  PlugInSlot& slot = Manager().GetSlots()[0];
  const PlugInHandler* engine = slot.mHandler.get();
  EXPECT_FALSE(Cache().TakeEngine(kFirst, slot));
  EXPECT_EQ(slot.mHandler.get(), engine);
  EXPECT_EQ(slot.mProcessorId, kMain);
}

TEST_F(PluginCacheTest, PutTakesACachedEngineBeforeCreatingOne) {
  Settings(Table({{kFirst, 1, 2}}), 4);
  Manager().InitEngineCache();
  const int32_t before = Others().mInstances.Count();
  PlugInSlot& slot = Manager().GetStagedSlots()[0];
  ASSERT_TRUE(Manager().PutProcessorInstanceInSlot(slot, kFirst, 0));
  EXPECT_EQ(Others().mInstances.Count(), before);
  EXPECT_EQ(Cache().Count(kFirst), 0u);
  EXPECT_EQ(InstanceOf(slot, Others()), before - 1);
}

// The cache notifies engines of interface version 6 and later only.
TEST_F(PluginCacheTest, EnginesOfVersionSixHearWhenTheyEnterAndLeave) {
  PlugInSlot& slot = Manager().GetSlots()[0];
  const int32_t main = InstanceOf(slot, Main());
  ASSERT_TRUE(Manager().PutProcessorInstanceInSlot(slot, -1, 0));
  EXPECT_EQ(Main().mInstances.Record(main).mNbReserved32, 1);
  EXPECT_EQ(Main().mInstances.Record(main).mNbReserved33, 0);
  ASSERT_TRUE(Manager().PutProcessorInstanceInSlot(slot, kMain, PlugInsManager::kProductInstrument));
  EXPECT_EQ(InstanceOf(slot, Main()), main);
  EXPECT_EQ(Main().mInstances.Record(main).mNbReserved32, 1);
  EXPECT_EQ(Main().mInstances.Record(main).mNbReserved33, 1);

  // Created ahead: notified on entering too.
  Settings(Table({{kMain, 2, 2}, {kFirst, 1, 2}}), 4);
  Manager().InitEngineCache();
  ASSERT_EQ(Cache().Count(kMain), 1u);
  const int32_t ahead = Main().mInstances.Count() - 1;
  EXPECT_EQ(Main().mInstances.Record(ahead).mNbReserved32, 1);

  PlugInSlot five;
  ASSERT_TRUE(Cache().TakeEngine(kFirst, five));
  ASSERT_TRUE(Manager().AddToCacheOrDestroy(std::move(five)));
  ASSERT_TRUE(Cache().TakeEngine(kFirst, five));
  const InstanceRecord record = Others().mInstances.Record(InstanceOf(five, Others()));
  EXPECT_EQ(record.mNbReserved32, 0);
  EXPECT_EQ(record.mNbReserved33, 0);
}

// The library's factory answers no processor: the job fails, is counted, and leaves nothing.
TEST_F(PluginCacheTest, ALibraryWithoutProcessorFactoryCachesNothing) {
  ProcessorDescriptors::GetInstance()->Reset();
  AddProcessor("V9", "Main", true);
  AddProcessor("NullFactory", "Hollow");
  PlugInsManager manager;
  ASSERT_TRUE(manager.Init(&mController, nullptr));
  EXPECT_FALSE(manager.LoadPlugInsFactories());
  manager.SetEngineCacheSettings(Table({{1, 2, 2}}), 4);
  manager.InitEngineCache();
  EXPECT_TRUE(Log().Contains("Create 2 engines in cache"));
  EXPECT_EQ(CountLines("Failed to create processor for Hollow"), 2);
  EXPECT_EQ(CountLines("invalid handler 1 for mPlugInFactories"), 2);
  EXPECT_EQ(manager.GetCache().Size(), 0u);
}

// Engines made ahead play the instrument their library path names, the main one this plug-in's.
TEST_F(PluginCacheTest, TheInstrumentOfAnEngineMadeAheadComesFromItsPath) {
  constexpr uint32_t kInstrument = 7;
  const std::string key = JuceNorvaneLib::GetInstrumentKey(kInstrument, true);
  ASSERT_FALSE(key.empty());
  ASSERT_EQ(JuceNorvaneLib::FindInstrumentIndexByKey(key), kInstrument);
  ::Norvane::Test::TempDir temp;
  std::filesystem::create_directories(temp / ("engines/" + key + "/x64"));
  const std::string keyed = temp / ("engines/" + key + "/x64/TestProcessorV5.so");
  std::filesystem::copy_file(TestProcessorPath("V5"), keyed);

  ProcessorDescriptors::GetInstance()->Reset();
  AddProcessor("V9", "Main", true);
  ProcessorDescriptors::GetInstance()->AddDescriptor(keyed, "Keyed", false);
  AddProcessor("V5", "Plain");
  PlugInsManager manager;
  ASSERT_TRUE(manager.Init(&mController, nullptr));
  ASSERT_TRUE(manager.LoadPlugInsFactories());
  manager.SetEngineCacheSettings(Table({{0, 2, 2}, {1, 1, 1}, {2, 1, 1}}), 5);
  manager.InitEngineCache();
  struct Case {
    int32_t id;
    uint32_t instrument;
  };
  for (const Case& c : {Case{0, PlugInsManager::kProductInstrument}, Case{1, kInstrument}, Case{2, 0}}) {
    PlugInSlot slot;
    ASSERT_TRUE(manager.GetCache().TakeEngine(c.id, slot)) << c.id;
    EXPECT_EQ(slot.mHandler->GetInstrumentIndex(), c.instrument) << c.id;
  }
}

// Several engines of a library with a pre-processor made at once: the one that drives the
// shared pre-processor initialises it before the others size their room from it.
TEST_F(PluginCacheTest, EnginesSharingAPreProcessorAreMadeAheadInOrder) {
  ProcessorDescriptors::GetInstance()->Reset();
  AddProcessor("V9", "Main", true);
  AddProcessor("WithPre", "Layered");
  Library("WithPre").mInstances.SetInitializeDelay(20);
  PlugInsManager manager;
  ASSERT_TRUE(manager.Init(&mController, nullptr));
  ASSERT_TRUE(manager.LoadPlugInsFactories());
  manager.SetEngineCacheSettings(Table({{1, 4, 4}}), 5);
  manager.InitEngineCache();
  ASSERT_EQ(manager.GetCache().Count(1), 4u);
  ASSERT_NE(manager.GetPreProcessorHandler(), nullptr);
  EXPECT_TRUE(manager.GetPreProcessorHandler()->IsInitialized());
  EXPECT_FALSE(Log().Contains("the pre-processor is not initialized"));
  int enabled = 0;
  std::vector<PlugInSlot> engines(4);
  for (PlugInSlot& slot : engines) {
    ASSERT_TRUE(manager.GetCache().TakeEngine(1, slot));
    auto* multi = dynamic_cast<MultiPlugInHandler*>(slot.mHandler.get());
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->GetPreProcessorHandler(), manager.GetPreProcessorHandler());
    enabled += multi->IsPreProcessorEnabled() ? 1 : 0;
  }
  EXPECT_EQ(enabled, 1);
}

// ---------------------------------------------------------------------------------------------
// The collector

TEST_F(PluginCacheTest, HandingOverDoesNotWaitForDestructors) {
  Others().mInstances.HoldDestructors();
  PlugInSlot first = NewEngine(kFirst);
  PlugInSlot second = NewEngine(kSecond);
  const int32_t firstInstance = InstanceOf(first, Others());
  const int32_t secondInstance = InstanceOf(second, Others());

  EXPECT_FALSE(Manager().AddToCacheOrDestroy(std::move(first)));
  ASSERT_TRUE(Others().mInstances.WaitFor(firstInstance, [](const InstanceRecord& r) { return r.mDestructorStarted; }));
  // The collector is inside the first destructor; a second engine is still handed over at once.
  std::future<bool> handOver =
      std::async(std::launch::async, [&] { return Manager().AddToCacheOrDestroy(std::move(second)); });
  // A hand-over that waited for the collector would wait for the held destructor for good.
  const bool handedOver = handOver.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(handedOver) << "the hand-over waited for the collector";
  if (!handedOver) {
    Others().mInstances.ReleaseDestructors();
    handOver.wait();
  }
  EXPECT_FALSE(handOver.get());
  EXPECT_EQ(Others().mInstances.Record(firstInstance).mDestroyed, !handedOver);
  EXPECT_FALSE(Others().mInstances.Record(secondInstance).mDestructorStarted);

  Others().mInstances.ReleaseDestructors();
  EXPECT_EQ(DestroyedOn(Others(), firstInstance), "PluginGC");
  EXPECT_EQ(DestroyedOn(Others(), secondInstance), "PluginGC");
  EXPECT_TRUE(Log().Contains("PluginGC::Execute "));
}

// Every engine is destroyed while its library is still loaded, and the libraries are unloaded
// once the manager is gone. The libraries are not kept loaded by the test here.
class PlugInsManagerShutdownTest : public ::testing::Test {
protected:
  struct Tally {
    std::mutex mMutex;
    int mWhileLoaded = 0;
    int mWhileUnloaded = 0;
  };
  // What the hook of one library's probe checks.
  struct Library {
    Tally* mTally;
    std::string mPath;
  };

  static void OnDestroyed(void* context, int32_t, const InstanceRecord&) {
    const auto& library = *static_cast<Library*>(context);
    const bool loaded = IsLoaded(library.mPath);
    std::lock_guard<std::mutex> lock(library.mTally->mMutex);
    ++(loaded ? library.mTally->mWhileLoaded : library.mTally->mWhileUnloaded);
  }
};

TEST_F(PlugInsManagerShutdownTest, EnginesEndBeforeTheirLibraries) {
  const std::string mainPath = TestProcessorPath("V9");
  const std::string otherPath = TestProcessorPath("V5");
  ASSERT_FALSE(IsLoaded(mainPath) || IsLoaded(otherPath)) << "another test keeps a library loaded";
  ::Norvane::Test::ScopedConsoleLog log(kManagerLogConf);
  ProcessorDescriptors& descriptors = *ProcessorDescriptors::GetInstance();
  descriptors.Reset();
  descriptors.AddDescriptor(mainPath, "Main", true);
  descriptors.AddDescriptor(otherPath, "First", false);
  descriptors.AddDescriptor(otherPath, "Second", false);

  Tally tally;
  Library mainLibrary{&tally, mainPath};
  Library otherLibrary{&tally, otherPath};
  int created = 0;
  {
    ::Norvane::Test::FakeController controller;
    PlugInsManager manager;
    ASSERT_TRUE(manager.Init(&controller, nullptr));
    ASSERT_TRUE(manager.LoadPlugInsFactories());
    TestProcessorProbe* mainProbe = LoadedProbe(mainPath);
    TestProcessorProbe* otherProbe = LoadedProbe(otherPath);
    ASSERT_NE(mainProbe, nullptr);
    ASSERT_NE(otherProbe, nullptr);
    mainProbe->mInstances.SetHook(&PlugInsManagerShutdownTest::OnDestroyed, &mainLibrary);
    otherProbe->mInstances.SetHook(&PlugInsManagerShutdownTest::OnDestroyed, &otherLibrary);

    // Engines in all three slot vectors, in the cache and in the collector's queue.
    ASSERT_TRUE(manager.PutProcessorInstanceInSlot(manager.GetSlots()[1], 1, 0));
    ASSERT_TRUE(manager.PutProcessorInstanceInSlot(manager.GetPreviousSlots()[0], 1, 0));
    ASSERT_TRUE(manager.PutProcessorInstanceInSlot(manager.GetStagedSlots()[2], 0, 52));
    manager.SetEngineCacheSettings({{0, {0, 3, 3}}, {1, {1, 3, 4}}}, 8);
    manager.InitEngineCache();
    ASSERT_EQ(manager.GetCache().Size(), 2u);
    otherProbe->mInstances.SetDestructorDelay(50);
    for (uint32_t slot = 0; slot < 2; ++slot) {
      ASSERT_TRUE(manager.PutProcessorInstanceInSlot(manager.GetStagedSlots()[slot], 2, 0));
      manager.ReleasePreparedEngine(slot); // no settings entry: to the collector
    }
    created = mainProbe->mInstances.Count() + otherProbe->mInstances.Count();
    EXPECT_EQ(created, 8);
  }
  EXPECT_FALSE(IsLoaded(mainPath));
  EXPECT_FALSE(IsLoaded(otherPath));
  std::lock_guard<std::mutex> lock(tally.mMutex);
  EXPECT_EQ(tally.mWhileLoaded, created);
  EXPECT_EQ(tally.mWhileUnloaded, 0);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
