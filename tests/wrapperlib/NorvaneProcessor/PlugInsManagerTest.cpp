// The plug-ins manager: slot sizing and descriptor checks, loading the DSP libraries, filling
// and setting up engine slots, and the slot claims shared with the audio side.
#include "basictools/Resources.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TempDir.h"
#include "tests/wrapperlib/NorvaneProcessor/PlugInsManagerTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Norvane::WrapperLib::HostTests {
namespace {

using namespace std::chrono_literals;

class PlugInsManagerTest : public PlugInsManagerFixture {};

TEST_F(PlugInsManagerTest, InitSizesOneSlotForOneProcessorAndThreeOtherwise) {
  struct Case {
    int descriptors;
    std::size_t slots;
  };
  for (const Case& c : {Case{0, 3}, Case{1, 1}, Case{2, 3}}) {
    ProcessorDescriptors::GetInstance()->Reset();
    for (int i = 0; i < c.descriptors; ++i)
      AddProcessor("V9", "Engine" + std::to_string(i), i == 0);
    PlugInsManager manager;
    // A claim left over from before is cleared.
    if (manager.Init(&mController, nullptr) && manager.GetSlotCount() > 0)
      manager.SetSlotBusy(true, 0);
    EXPECT_TRUE(manager.Init(&mController, nullptr)) << c.descriptors;
    for (std::vector<PlugInSlot>* slots :
         {&manager.GetSlots(), &manager.GetPreviousSlots(), &manager.GetStagedSlots()}) {
      ASSERT_EQ(slots->size(), c.slots) << c.descriptors;
      for (const PlugInSlot& slot : *slots) {
        EXPECT_FALSE(slot.HasEngine());
        EXPECT_EQ(slot.mProcessorId, -1);
        EXPECT_TRUE(slot.mNeedsBinding);
      }
    }
    EXPECT_EQ(manager.GetSlotBusy(0), PlugInsManager::kSlotFree);
    EXPECT_FALSE(manager.IsLoaded());
  }
}

TEST_F(PlugInsManagerTest, InitRefusesADescriptorOutOfPlaceOrWithoutName) {
  struct Case {
    const char* what;
    ProcessorDescriptor bad;
  };
  const std::vector<Case> cases = {
      {"id not its position", {TestProcessorPath("V5"), "Second", 5, false}},
      {"no instance name", {TestProcessorPath("V5"), "", 1, false}},
  };
  for (const Case& c : cases) {
    ProcessorDescriptors::GetInstance()->Reset();
    AddProcessor("V9", "Main", true);
    ProcessorDescriptors::GetInstance()->AddUncheckedForTests(c.bad);
    PlugInsManager manager;
    EXPECT_FALSE(manager.Init(&mController, nullptr)) << c.what;
    EXPECT_TRUE(Log().Contains("one of the processor is bad")) << c.what;
  }
}

TEST_F(PlugInsManagerTest, InitAfterLoadingReportsTheProcessorTwice) {
  AddProcessor("V9", "Main", true);
  PlugInsManager& manager = Loaded();
  EXPECT_FALSE(manager.Init(&mController, nullptr));
  EXPECT_TRUE(Log().Contains("twice the same \n[LOG] ## desc.mProcessorId = 0\n[LOG] ## "
                             "desc.mProcessorInstanceName = Main ProcessorDescriptor state:\n ProcessorDescriptor idx0 "
                             "Type:" +
                             TestProcessorPath("V9") + " Name:Main Id:0\n"));
}

TEST_F(PlugInsManagerTest, LoadingPutsTheMainEngineInSlotZero) {
  AddProcessor("V5", "Second");
  AddProcessor("V9", "Main", true);
  PlugInsManager& manager = Loaded();
  EXPECT_TRUE(manager.IsLoaded());
  ASSERT_EQ(manager.GetSlotCount(), 3u);
  const PlugInSlot& slot = manager.GetSlots()[0];
  ASSERT_TRUE(slot.HasEngine());
  EXPECT_EQ(slot.mProcessorId, 1);
  EXPECT_EQ(slot.mHandler->GetInstrumentIndex(), PlugInsManager::kProductInstrument);
  EXPECT_EQ(slot.mHandler->GetName(), "TestProcessor");
  EXPECT_TRUE(slot.mHandler->IsInitialized());
  EXPECT_EQ(slot.mSampleRate, 44100.0f);
  EXPECT_TRUE(slot.mNeedsBinding);
  // Both libraries gave their factories; only the main processor has an engine.
  EXPECT_NE(manager.GetFactories(0), nullptr);
  EXPECT_NE(manager.GetFactories(1), nullptr);
  EXPECT_FALSE(manager.GetSlots()[1].HasEngine());
  EXPECT_EQ(manager.CountAllEngines(), 1u);
}

TEST_F(PlugInsManagerTest, AMissingLibraryIsReportedAndTheOthersLoad) {
  ProcessorDescriptors::GetInstance()->AddDescriptor("/nonexistent/folder/Missing.so", "Ghost", false);
  AddProcessor("V9", "Main", true);
  PlugInsManager& manager = Manager();
  ASSERT_TRUE(manager.Init(&mController, nullptr));
  EXPECT_FALSE(manager.LoadPlugInsFactories());
  EXPECT_TRUE(Log().Contains("unable to find lib: /nonexistent/folder/Missing.so"));
  EXPECT_TRUE(Log().Contains("could not load the engine \n[LOG] ## processor_name.c_str() = Ghost"));
  EXPECT_EQ(manager.GetFactories(0), nullptr);
  EXPECT_NE(manager.GetFactories(1), nullptr);
  EXPECT_TRUE(manager.GetSlots()[0].HasEngine());
  EXPECT_TRUE(manager.IsLoaded());
}

TEST_F(PlugInsManagerTest, ASecondLoadReloadsNothing) {
  AddProcessor("V9", "Main", true);
  AddProcessor("V5", "Second");
  PlugInsManager& manager = Loaded();
  const PlugInHandler* engine = manager.GetSlots()[0].mHandler.get();
  const IProcessorFactory* factory = manager.GetFactories(1)->mProcessorFactory.get();
  const int loads = CountLines("Loading PlugIn ");
  const int instances = Library("V9").mInstances.Count();

  EXPECT_TRUE(manager.LoadPlugInsFactories());
  EXPECT_TRUE(Log().Contains("Plugins already loaded, no need to reload"));
  EXPECT_EQ(CountLines("Loading PlugIn "), loads);
  EXPECT_EQ(manager.GetSlots()[0].mHandler.get(), engine);
  EXPECT_EQ(manager.GetFactories(1)->mProcessorFactory.get(), factory);
  EXPECT_EQ(Library("V9").mInstances.Count(), instances);
}

// What the library lookup is asked, in order, for each form of path.
TEST_F(PlugInsManagerTest, LookupRetriesADotSlashPathWithoutItsPrefix) {
  struct Case {
    std::string path;
    std::vector<std::string> queries;
    std::string found; // the query the lookup answers; empty: none
    bool loads;
    std::string missing; // the "unable to find lib: " line, empty when none is expected
  };
  const std::vector<Case> cases = {
      {"./lib/x.so", {"./lib/x.so", "lib/x.so"}, "lib/x.so", true, ""},
      {"./lib/x.so", {"./lib/x.so"}, "./lib/x.so", true, ""},
      {"./x", {"./x", "x"}, "", false, "unable to find lib: x"},
      {"./", {"./"}, "", false, "unable to find lib: ./"},
      {"ab", {"ab"}, "", false, "unable to find lib: ab"},
      {"", {}, "", false, ""},
  };
  for (const Case& c : cases) {
    ProcessorDescriptors::GetInstance()->Reset();
    ProcessorDescriptors::GetInstance()->AddUncheckedForTests({c.path, "Engine", 0, false});
    ::Norvane::Test::ScopedConsoleLog log(kManagerLogConf);
    PlugInsManager manager;
    std::vector<std::string> queries;
    manager.SetFileFinderForTests([&](const std::string& path, std::string& fullPath) {
      queries.push_back(path);
      if (path != c.found)
        return false;
      fullPath = TestProcessorPath("V9");
      return true;
    });
    EXPECT_EQ(manager.LoadProcessorLibrary(0), c.loads) << c.path;
    EXPECT_EQ(queries, c.queries) << c.path;
    if (!c.missing.empty()) {
      EXPECT_TRUE(log.Capture().Contains(c.missing)) << c.path;
    }
    if (c.path.empty()) {
      EXPECT_FALSE(log.Capture().Contains("unable to find lib")) << "an empty path fails silently";
    }
    if (c.loads) {
      EXPECT_TRUE(log.Capture().Contains("Loading PlugIn " + TestProcessorPath("V9") + "...")) << c.path;
    }
  }
}

TEST_F(PlugInsManagerTest, ProcessorIdsOutsideTheStoreAreRefused) {
  AddProcessor("V9", "Main", true);
  PlugInsManager& manager = Manager();
  for (const int32_t id : {-1, 1, -2147483647 - 1}) {
    EXPECT_FALSE(manager.LoadProcessorLibrary(id)) << id;
    EXPECT_EQ(manager.GetFactories(id), nullptr) << id;
  }
  EXPECT_EQ(CountLines("invalid processor id"), 3);
}

// The real lookup: a "./" path below the resources folder is found there and loaded by its
// absolute path.
TEST_F(PlugInsManagerTest, ADotSlashLibraryPathIsFoundInTheResourcesFolder) {
  ::Norvane::Test::TempDir temp;
  std::filesystem::create_directories(temp / "lib");
  std::filesystem::copy_file(TestProcessorPath("V9"), temp / "lib/TestProcessorV9.so");
  Resources& resources = *Resources::GetInstance();
  const std::string previous = resources.GetResourcesFolder();
  resources.SetResourcesFolder(temp.Path());
  ProcessorDescriptors::GetInstance()->AddDescriptor("./lib/TestProcessorV9.so", "Main", true);
  {
    PlugInsManager manager;
    ASSERT_TRUE(manager.Init(&mController, nullptr));
    EXPECT_TRUE(manager.LoadPlugInsFactories());
    EXPECT_TRUE(manager.GetSlots()[0].HasEngine());
  }
  resources.SetResourcesFolder(previous);
  EXPECT_GT(CountLines("Loading PlugIn " + temp.Path() + "/"), 0);
}

// ---------------------------------------------------------------------------------------------
// Slots

class PlugInsManagerSlotTest : public PlugInsManagerFixture {
protected:
  void SetUp() override {
    mMain = AddProcessor("V9", "Main", true);
    mSecond = AddProcessor("V5", "Second");
    Loaded();
  }
  PlugInSlot& Slot(uint32_t index) { return Manager().GetSlots()[index]; }
  PlugInSlot& Staged(uint32_t index) { return Manager().GetStagedSlots()[index]; }

  int32_t mMain = -1;
  int32_t mSecond = -1;
};

TEST_F(PlugInsManagerSlotTest, TheEngineOfTheSameProcessorStaysAndIsSetUpAgain) {
  const PlugInHandler* engine = Slot(0).mHandler.get();
  ::Norvane::Test::TestProcessorProbe& probe = Library("V9");
  Manager().SetSampleRate(48000.0f);
  EXPECT_TRUE(Manager().PutProcessorInstanceInSlot(Slot(0), mMain, PlugInsManager::kProductInstrument));
  EXPECT_EQ(Slot(0).mHandler.get(), engine);
  EXPECT_EQ(Slot(0).mSampleRate, 48000.0f);
  EXPECT_EQ(probe.mSetUpSampleRate, 48000.0f);
  EXPECT_EQ(Manager().CountAllEngines(), 1u);
}

TEST_F(PlugInsManagerSlotTest, IdMinusOneEmptiesTheSlotIntoTheCache) {
  PlugInHandler* engine = Slot(0).mHandler.get();
  EXPECT_TRUE(Manager().PutProcessorInstanceInSlot(Slot(0), -1, 0));
  EXPECT_FALSE(Slot(0).HasEngine());
  EXPECT_EQ(Slot(0).mProcessorId, -1);
  // The main processor's engine is cached even with no cache capacity, and comes back.
  EXPECT_EQ(Manager().GetCache().Count(mMain), 1u);
  EXPECT_EQ(Manager().CountEngines(mMain), 1u);
  EXPECT_TRUE(Manager().PutProcessorInstanceInSlot(Slot(0), mMain, PlugInsManager::kProductInstrument));
  EXPECT_EQ(Slot(0).mHandler.get(), engine);
  EXPECT_EQ(Manager().GetCache().Size(), 0u);
}

TEST_F(PlugInsManagerSlotTest, WithoutOwnerNothingChanges) {
  PlugInsManager manager;
  ASSERT_TRUE(manager.Init(nullptr, nullptr));
  // The main engine cannot be put: loading reports it.
  EXPECT_FALSE(manager.LoadPlugInsFactories());
  EXPECT_FALSE(manager.GetSlots()[0].HasEngine());

  PlugInSlot& slot = manager.GetStagedSlots()[1];
  slot.mProcessorId = 5;
  EXPECT_FALSE(manager.PutProcessorInstanceInSlot(slot, mSecond, 0));
  EXPECT_FALSE(slot.HasEngine());
  EXPECT_EQ(slot.mProcessorId, 5);
  // A slot with an engine keeps it.
  PlugInSlot engine = NewEngine(mSecond);
  const PlugInHandler* handler = engine.mHandler.get();
  EXPECT_FALSE(manager.PutProcessorInstanceInSlot(engine, -1, 0));
  EXPECT_EQ(engine.mHandler.get(), handler);
  EXPECT_EQ(engine.mProcessorId, mSecond);
}

TEST_F(PlugInsManagerSlotTest, Instrument16ReadsTheLegacyDescription) {
  struct Case {
    uint32_t instrument;
    uint32_t version;
  };
  for (const Case& c : {Case{16, 0}, Case{15, 9}, Case{PlugInsManager::kProductInstrument, 9}}) {
    PlugInSlot slot;
    ASSERT_TRUE(Manager().PutProcessorInstanceInSlot(slot, mMain, c.instrument)) << c.instrument;
    EXPECT_EQ(slot.mHandler->GetInfo().mVersion, c.version) << c.instrument;
    EXPECT_EQ(slot.mHandler->GetInstrumentIndex(), c.instrument);
  }
}

TEST_F(PlugInsManagerSlotTest, AnUnknownProcessorLeavesTheSlotEmptyWithItsId) {
  EXPECT_FALSE(Manager().PutProcessorInstanceInSlot(Staged(0), 7, 0));
  EXPECT_TRUE(Log().Contains("invalid processorid 7 for mPlugInFactories"));
  EXPECT_FALSE(Staged(0).HasEngine());
  EXPECT_EQ(Staged(0).mProcessorId, 7);
}

TEST_F(PlugInsManagerSlotTest, SetUpOfAnEmptySlotClearsWhatItRemembers) {
  PlugInSlot slot;
  slot.mSampleRate = 48000.0f;
  slot.mMaxBlockSize = 64;
  EXPECT_TRUE(Manager().SetUpPluginSlot(slot));
  EXPECT_EQ(slot.mSampleRate, 0.0f);
  EXPECT_FALSE(slot.mMaxBlockSize.has_value());
}

// A refused set-up is logged and forgotten, so that the next set-up tries again.
TEST_F(PlugInsManagerSlotTest, ARefusedSetUpIsRetriedAtTheNextCall) {
  ::Norvane::Test::TestProcessorProbe& probe = Library("V9");
  const std::regex message(
      "error when setting processor::setup on plug in handler TestProcessor PlugInsManager\\.cpp:[0-9]+ "
      "\\[SetUpPluginSlot\\] ");
  auto logged = [&] {
    int count = 0;
    for (const std::string& line : Log().Lines())
      count += std::regex_search(line, message) ? 1 : 0;
    return count;
  };

  probe.mBlockSizeAnswer = 5000; // the processor asks for an engine block the handler refuses
  Manager().SetSampleRate(48000.0f);
  EXPECT_FALSE(Manager().SetUpPluginSlot(Slot(0)));
  EXPECT_EQ(Slot(0).mSampleRate, 0.0f);
  EXPECT_EQ(logged(), 1);
  probe.mBlockSizeAnswer = 44;
  EXPECT_TRUE(Manager().SetUpPluginSlot(Slot(0)));
  EXPECT_EQ(Slot(0).mSampleRate, 48000.0f);

  Manager().SetMaxBlockSize(4096);
  EXPECT_FALSE(Manager().SetUpPluginSlot(Slot(0)));
  EXPECT_FALSE(Slot(0).mMaxBlockSize.has_value());
  EXPECT_EQ(logged(), 2);
  Manager().SetMaxBlockSize(256);
  EXPECT_TRUE(Manager().SetUpPluginSlot(Slot(0)));
  EXPECT_EQ(Slot(0).mMaxBlockSize, std::optional<uint32_t>(256));
  // Nothing differs any more: nothing is applied again.
  const int32_t setUps = probe.mNbSetUp;
  EXPECT_TRUE(Manager().SetUpPluginSlot(Slot(0)));
  EXPECT_EQ(probe.mNbSetUp, setUps);
}

TEST_F(PlugInsManagerSlotTest, APreparedEngineGoesToTheCacheOrTheCollector) {
  ASSERT_TRUE(Manager().PutProcessorInstanceInSlot(Staged(1), mSecond, 0));
  const int32_t instance = Library("V5").mInstances.Find(Staged(1).mHandler->GetProcessor());
  Manager().ReleasePreparedEngine(1);
  EXPECT_FALSE(Staged(1).HasEngine());
  EXPECT_EQ(Staged(1).mProcessorId, -1);
  // No cache capacity: the engine is destroyed by the collector.
  EXPECT_TRUE(Library("V5").mInstances.WaitDestroyed(instance));
  // An empty staged slot and a slot out of range change nothing.
  Manager().ReleasePreparedEngine(1);
  Manager().ReleasePreparedEngine(3);
  EXPECT_TRUE(Log().Contains("ReleasePreparedEngine: slot 3 out of range, 3 slots"));
}

// ---------------------------------------------------------------------------------------------
// Claims

TEST_F(PlugInsManagerSlotTest, TheControllerClaimWaitsForTheAudioSideToFinish) {
  PlugInsManager& manager = Manager();
  ASSERT_TRUE(manager.TryClaimSlot(1)); // the audio side runs slot 1
  EXPECT_EQ(manager.GetSlotBusy(1), PlugInsManager::kSlotProcessing);

  std::future<bool> claim = std::async(std::launch::async, [&] { return manager.SetSlotBusy(true, 1); });
  while (!manager.IsSlotWaiting(1))
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(claim.wait_for(20ms), std::future_status::timeout);
  // The audio side gives way to the waiting controller at once, also on a slot it does not hold.
  EXPECT_FALSE(manager.TryClaimSlot(1));
  manager.ReleaseSlotClaim(1);
  ASSERT_TRUE(claim.get());
  EXPECT_EQ(manager.GetSlotBusy(1), PlugInsManager::kSlotHeld);
  EXPECT_FALSE(manager.IsSlotWaiting(1));
  // Held by the controller: the audio side skips the slot and its release leaves the claim.
  EXPECT_FALSE(manager.TryClaimSlot(1));
  manager.ReleaseSlotClaim(1);
  EXPECT_EQ(manager.GetSlotBusy(1), PlugInsManager::kSlotHeld);

  EXPECT_TRUE(manager.SetSlotBusy(false, 1));
  EXPECT_EQ(manager.GetSlotBusy(1), PlugInsManager::kSlotFree);
  // Releasing a free slot is harmless.
  EXPECT_TRUE(manager.SetSlotBusy(false, 1));
  EXPECT_TRUE(manager.TryClaimSlot(1));
  manager.ReleaseSlotClaim(1);
  EXPECT_EQ(manager.GetSlotBusy(1), PlugInsManager::kSlotFree);
}

TEST_F(PlugInsManagerSlotTest, PreviousSlotsFollowTheSameProtocol) {
  PlugInsManager& manager = Manager();
  ASSERT_TRUE(manager.TryClaimPreviousSlot(2));
  EXPECT_TRUE(manager.TryClaimPreviousSlot(2)) << "already held by the audio side";
  std::future<bool> claim = std::async(std::launch::async, [&] { return manager.SetPreviousSlotBusy(true, 2); });
  EXPECT_EQ(claim.wait_for(20ms), std::future_status::timeout);
  manager.ReleasePreviousSlotClaim(2);
  ASSERT_TRUE(claim.get());
  EXPECT_EQ(manager.GetPreviousSlotBusy(2), PlugInsManager::kSlotHeld);
  EXPECT_FALSE(manager.TryClaimPreviousSlot(2));
  EXPECT_TRUE(manager.SetPreviousSlotBusy(false, 2));
  EXPECT_EQ(manager.GetPreviousSlotBusy(2), PlugInsManager::kSlotFree);
}

TEST_F(PlugInsManagerTest, SlotsOutsideTheVectorsAreRefusedWithoutEffect) {
  AddProcessor("V9", "Main", true);
  PlugInsManager& manager = Loaded();
  ASSERT_EQ(manager.GetSlotCount(), 1u);
  // Slot 1 exists in the flag arrays but not in the one-slot vectors: refused, and no wait.
  EXPECT_FALSE(manager.SetSlotBusy(true, 1));
  EXPECT_TRUE(Log().Contains("SetSlotBusy: slot 1 out of range, 1 slots"));
  EXPECT_EQ(manager.GetSlotBusy(1), PlugInsManager::kSlotFree);
  EXPECT_FALSE(manager.SetSlotBusy(false, 7));
  EXPECT_FALSE(manager.SetPreviousSlotBusy(true, 3));
  EXPECT_TRUE(Log().Contains("SetPreviousSlotBusy: slot 3 out of range, 1 slots"));
  // The audio side is refused quietly outside the flag arrays.
  EXPECT_FALSE(manager.TryClaimSlot(3));
  EXPECT_FALSE(manager.TryClaimPreviousSlot(3));
  manager.ReleaseSlotClaim(3);
  EXPECT_EQ(manager.GetSlotBusy(3), PlugInsManager::kSlotFree);

  ScopedSlotClaim refused(manager, 2);
  EXPECT_FALSE(refused.IsHeld());
}

TEST_F(PlugInsManagerSlotTest, AScopedClaimIsGivenBackOnEveryWayOut) {
  PlugInsManager& manager = Manager();
  try {
    ScopedSlotClaim claim(manager, 0);
    EXPECT_TRUE(claim.IsHeld());
    EXPECT_EQ(manager.GetSlotBusy(0), PlugInsManager::kSlotHeld);
    throw std::runtime_error("preset load failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(manager.GetSlotBusy(0), PlugInsManager::kSlotFree);
  EXPECT_TRUE(manager.TryClaimSlot(0));
  manager.ReleaseSlotClaim(0);

  // Moved and released early: given back once.
  std::vector<ScopedSlotClaim> claims;
  claims.emplace_back(manager, 2);
  ScopedSlotClaim moved(std::move(claims.back()));
  claims.clear();
  EXPECT_EQ(manager.GetSlotBusy(2), PlugInsManager::kSlotHeld);
  moved.Release();
  EXPECT_EQ(manager.GetSlotBusy(2), PlugInsManager::kSlotFree);
}

TEST_F(PlugInsManagerSlotTest, TheAudioSideClaimsWithoutAllocating) {
  PlugInsManager& manager = Manager();
  int claimed = 0;
  const ::Norvane::Test::AllocationScope allocations;
  for (int block = 0; block < 1000; ++block)
    for (uint32_t slot = 0; slot < PlugInsManager::kMaxSlots + 1; ++slot) {
      if (manager.TryClaimSlot(slot)) {
        ++claimed;
        manager.ReleaseSlotClaim(slot);
      }
      if (manager.TryClaimPreviousSlot(slot))
        manager.ReleasePreviousSlotClaim(slot);
    }
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_EQ(claimed, 3000);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
