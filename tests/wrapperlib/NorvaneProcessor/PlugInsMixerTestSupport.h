#pragma once

#include "basictools/DynamicLibrary.h"
#include "tests/support/FakeController.h"
#include "tests/support/HostProcessData.h"
#include "tests/support/LogCapture.h"
#include "tests/support/testprocessor/TestProcessorProbe.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessorHostTestSupport.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInsMixer.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessDataManager.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessorDescriptors.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Norvane::WrapperLib::HostTests {

inline constexpr const char* kMixerLogConf =
    "LogInRelease 1\nLogOutputColors 0\nprocess debug\ninit debug\ninternal debug\nmidi debug\n";

// A host block of up to 4097 frames: one stereo input and output bus, parameter changes, events
// and a process context; nothing allocates once built.
struct MixerHost {
  static constexpr int32_t kMaxFrames = 4097;

  MixerHost() : mEvents(4096) {
    for (auto* group : {&mIn, &mOut})
      for (auto& channel : *group)
        channel.assign(kMaxFrames, 0.0f);
    for (size_t c = 0; c < 2; ++c) {
      mInPointers[c] = mIn[c].data();
      mOutPointers[c] = mOut[c].data();
    }
    mInputBus.numChannels = 2;
    mInputBus.channelBuffers32 = mInPointers.data();
    mOutputBus.numChannels = 2;
    mOutputBus.channelBuffers32 = mOutPointers.data();
    mContext.sampleRate = 44100.0;
    mContext.tempo = 120.0;
    mContext.state = Steinberg::Vst::ProcessContext::kTempoValid;
  }

  Steinberg::Vst::ProcessData& Block(int32_t frames) {
    mData.numSamples = frames;
    mData.symbolicSampleSize = Steinberg::Vst::kSample32;
    mData.numInputs = 1;
    mData.inputs = &mInputBus;
    mData.numOutputs = 1;
    mData.outputs = &mOutputBus;
    mData.inputParameterChanges = &mChanges;
    mData.inputEvents = &mEvents;
    mData.processContext = &mContext;
    return mData;
  }
  float Out(size_t channel, int32_t frame) const { return mOut[channel][static_cast<size_t>(frame)]; }

  Steinberg::Vst::ProcessData mData{};
  Steinberg::Vst::ProcessContext mContext{};
  Steinberg::Vst::AudioBusBuffers mInputBus{};
  Steinberg::Vst::AudioBusBuffers mOutputBus{};
  std::array<std::vector<float>, 2> mIn;
  std::array<std::vector<float>, 2> mOut;
  std::array<float*, 2> mInPointers{};
  std::array<float*, 2> mOutPointers{};
  ::Norvane::Test::HostParameterChanges mChanges;
  ::Norvane::Test::HostEventList mEvents;
};

// The mixer over a plug-ins manager whose slots hold engines of the per-instance test processor:
// one processor description (one slot) or three (three slots), current engines in every slot and
// outgoing engines in every previous slot. Each engine writes a constant of its own.
class MixerFixture {
public:
  static constexpr uint32_t kPartInstrument = 77;
  // The constants: current engines, then outgoing engines, of slots 0, 1 and 2.
  static constexpr float kCurrent[3] = {1.0f, 0.1f, 0.3f};
  static constexpr float kOutgoing[3] = {2.0f, 0.2f, 0.4f};

  explicit MixerFixture(uint32_t processors) {
    ProcessorDescriptors::GetInstance()->Reset();
    const std::string path = TestProcessorPath("PerInstance");
    EXPECT_TRUE(mLibrary.LoadLib(path.c_str(), true)) << mLibrary.mError;
    mProbe = reinterpret_cast<GetTestProcessorProbeFn>(mLibrary.GetSymbol("GetTestProcessorProbe"))();
    mProbe->Reset();
    for (uint32_t p = 0; p < processors; ++p)
      EXPECT_TRUE(ProcessorDescriptors::GetInstance()->AddDescriptor(path, "engine" + std::to_string(p), p == 0));
    mPlugIns = std::make_unique<PlugInsManager>();
    EXPECT_TRUE(mPlugIns->Init(&mController, nullptr));
    EXPECT_TRUE(mPlugIns->LoadPlugInsFactories());
    const uint32_t slots = mPlugIns->GetSlotCount();
    for (uint32_t slot = 0; slot < slots; ++slot) {
      const uint32_t instrument = slot == 0 ? PlugInsManager::kProductInstrument : kPartInstrument;
      if (slot > 0) {
        EXPECT_TRUE(mPlugIns->PutProcessorInstanceInSlot(mPlugIns->GetSlots()[slot], 0, instrument));
      }
      EXPECT_TRUE(mPlugIns->PutProcessorInstanceInSlot(mPlugIns->GetPreviousSlots()[slot], 0, instrument));
    }
    InstrumentParamDescArray::GetInstance()->Add(PlugInsManager::kProductInstrument);
    InstrumentParamDescArray::GetInstance()->Add(kPartInstrument);
    mController.mSlotInstruments = {PlugInsManager::kProductInstrument, kPartInstrument, kPartInstrument};
    mController.mProcessStarted = true;
    mDataManager = std::make_unique<ProcessDataManager>();
    mDataManager->SetUp(&mController, mPlugIns.get());
    for (uint32_t slot = 0; slot < slots; ++slot)
      mDataManager->SetUpSlot(slot);
    for (uint32_t slot = 0; slot < slots; ++slot) {
      SetConstant(Current(slot), kCurrent[slot]);
      SetConstant(Outgoing(slot), kOutgoing[slot]);
    }
    mMixer = std::make_unique<PlugInsMixer>(mPlugIns.get(), mDataManager.get());
    mMixer->SetSampleRate(44100.0f, std::nullopt);
  }
  ~MixerFixture() {
    mMixer.reset();
    mDataManager.reset();
    mPlugIns.reset();
    ProcessorDescriptors::GetInstance()->Reset();
  }

  PlugInHandler* Current(uint32_t slot) { return mPlugIns->GetSlots()[slot].mHandler.get(); }
  PlugInHandler* Outgoing(uint32_t slot) { return mPlugIns->GetPreviousSlots()[slot].mHandler.get(); }
  static void SetConstant(PlugInHandler* handler, float value) { handler->GetProcessor()->SetParameter(0, value); }
  ::Norvane::Test::PerInstanceRecord& Record(PlugInHandler* handler) {
    return mProbe->mPerInstance[mProbe->mInstances.Find(handler->GetProcessor())];
  }

  // One block; afterwards no busy flag may be left held by the mixer.
  bool Run(int32_t frames = 128) {
    const bool result = mMixer->Process(mHost.Block(frames), mTransition);
    for (uint32_t slot = 0; slot < PlugInsManager::kMaxSlots; ++slot) {
      EXPECT_NE(mPlugIns->GetSlotBusy(slot), PlugInsManager::kSlotProcessing) << "slot " << slot;
      EXPECT_NE(mPlugIns->GetPreviousSlotBusy(slot), PlugInsManager::kSlotProcessing) << "previous slot " << slot;
    }
    return result;
  }
  bool RunBlocks(int32_t count, int32_t frames = 128) {
    bool result = true;
    for (int32_t i = 0; i < count; ++i)
      result = Run(frames) && result;
    return result;
  }

  DynamicLibrary mLibrary;
  ::Norvane::Test::TestProcessorProbe* mProbe = nullptr;
  ::Norvane::Test::FakeController mController;
  std::unique_ptr<PlugInsManager> mPlugIns;
  std::unique_ptr<ProcessDataManager> mDataManager;
  std::unique_ptr<PlugInsMixer> mMixer;
  MixerHost mHost;
  TransitionRecord mTransition;
};

} // namespace Norvane::WrapperLib::HostTests
