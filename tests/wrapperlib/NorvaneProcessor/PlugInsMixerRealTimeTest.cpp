#include "tests/support/AllocationCounter.h"
#include "tests/support/MutexLockCounter.h"
#include "tests/wrapperlib/NorvaneProcessor/PlugInsMixerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>

namespace Norvane::WrapperLib::HostTests {
namespace {

using T = TransitionRecord;

// Blocks per mode. Debug builds with sanitizers run a short version; LUMI_MIXER_REALTIME_BLOCKS
// asks for more (the full claim is 100000).
int32_t BlockCount() {
  if (const char* text = std::getenv("LUMI_MIXER_REALTIME_BLOCKS"))
    return std::max(1, std::atoi(text));
  return 1000;
}

// The controller's side of a transition after a block: fades fall, a finished fade ends it.
void AfterBlock(TransitionRecord& t, int32_t frames) {
  for (uint32_t slot = 0; slot < 3; ++slot) {
    if (t.mFadeKind[slot] == 0)
      continue;
    t.mFadeGain[slot] -= float(frames) * (t.mFadeKind[slot] == 1 ? t.mFadeStep1 : t.mFadeStep2);
    if (t.mFadeGain[slot] <= 0.0f) {
      t.mFadeGain[slot] = 0.0f;
      t.mFadeKind[slot] = 0;
      t.mSlotState[slot] = T::kNormal;
    }
  }
}

// Three engines under transitions, MIDI, automation and random block sizes: the audio thread and
// the worker allocate nothing, and the only lock is the worker's hand-over in parallel blocks.
TEST(PlugInsMixerRealTimeTest, NoAllocationAndOnlyTheHandOverLock) {
  MixerFixture f(3);
  InstrumentParamDesc& set = InstrumentParamDescArray::GetInstance()->At(PlugInsManager::kProductInstrument);
  uint32_t automated = 0;
  if (const auto id = set.GetParamIdFromName("Mix")) {
    automated = *id;
  } else {
    ParameterDescriptor descriptor;
    descriptor.mName = "Mix";
    automated = static_cast<uint32_t>(set.GetVstParamDescriptors().size());
    set.AddDescriptor(DescriptorList::Vst, descriptor, automated);
  }
  ParameterDescriptor& mix = set.GetDescriptor(automated);
  mix.mProcessorInstance = 0;
  mix.mProcessorParamIndex = 2;

  std::atomic<int64_t> workerAllocations{-1};
  std::atomic<int64_t> workerStart{0};
  f.mMixer->SetWorkerHooks([&] { workerStart = ::Norvane::Test::ThreadAllocationCount(); },
                           [&] { workerAllocations = ::Norvane::Test::ThreadAllocationCount() - workerStart; });
  f.mMixer->SetActive(true);
  f.RunBlocks(2); // first-use set-up of the process-data manager's lookups

  std::mt19937 random(46);
  std::uniform_int_distribution<int32_t> frames(1, 4096);
  const int32_t blocks = BlockCount();
  int64_t parallelBlocks = 0;
  int64_t allocations = 0;
  int64_t locks = 0;
  for (const bool parallel : {false, true}) {
    f.mTransition = TransitionRecord{};
    f.mTransition.mFadeStep1 = 1.0f / 20000.0f;
    f.mTransition.mFadeStep2 = 1.0f / 40000.0f;
    for (int32_t block = 0; block < blocks; ++block) {
      TransitionRecord& t = f.mTransition;
      t.mParallel = parallel;
      if (block % 40 == 0) {
        // A new transition of some kind on some slot.
        const int32_t scenario = (block / 40) % 5;
        t.mKind = scenario == 0 ? T::kNone : scenario % 2 ? T::kSwitchAtFirstNote : T::kPlayBoth;
        t.mSlotState = {0, 0, 0};
        if (scenario != 0)
          t.mSlotState[static_cast<size_t>(scenario % 3)] = scenario < 3 ? T::kWaiting : T::kInTransition;
        t.mFadeRequest = scenario == 4 ? 1 : 0;
        t.mHeldNoteCount = 0;
        t.mHeldNotes = {};
        if (scenario == 4) {
          t.SetNoteHeld(60, true);
          t.mHeldNoteCount = 1;
        }
      }
      if (block % 40 == 20)
        t.mPromote = true;
      const int32_t size = frames(random);
      f.mHost.mEvents.Clear();
      f.mHost.mChanges.Clear();
      if (block % 3 == 0)
        f.mHost.mEvents.NoteOn(size / 2, 0, static_cast<int16_t>(48 + block % 24), 0.7f);
      if (block % 3 == 1)
        f.mHost.mEvents.NoteOff(0, 0, static_cast<int16_t>(48 + (block - 1) % 24));
      if (block % 5 == 0) {
        f.mHost.mChanges.Add(automated, 0, 0.25);
        f.mHost.mChanges.Add(automated, size - 1, 0.75);
      }
      f.mHost.mContext.state = Steinberg::Vst::ProcessContext::kTempoValid |
                               (block % 200 < 150 ? Steinberg::Vst::ProcessContext::kPlaying : 0);
      {
        ::Norvane::Test::AllocationScope allocationScope;
        ::Norvane::Test::MutexLockScope lockScope;
        f.mMixer->Process(f.mHost.Block(size), t);
        allocations += allocationScope.Count();
        locks += lockScope.Count();
      }
      parallelBlocks += parallel && f.mMixer->IsRunnerActive(1) && f.mMixer->IsRunnerActive(2) ? 1 : 0;
      AfterBlock(t, size);
    }
  }
  f.mMixer->SetActive(false);
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(parallelBlocks, blocks / 4);
  EXPECT_EQ(locks, parallelBlocks) << "one hand-over lock per parallel block";
  EXPECT_EQ(workerAllocations.load(), 0);
  for (uint32_t slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(f.mPlugIns->GetSlotBusy(slot), PlugInsManager::kSlotFree);
    EXPECT_EQ(f.mPlugIns->GetPreviousSlotBusy(slot), PlugInsManager::kSlotFree);
  }
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
