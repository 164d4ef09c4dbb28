#pragma once

#include "basictools/DynamicLibrary.h"
#include "tests/support/testprocessor/TestProcessorProbe.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInFactory.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/NorvaneProcessor/PrePlugInHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Norvane::WrapperLib::HostTests {

inline constexpr const char* kLogConf = "LogInRelease 1\nLogOutputColors 0\nprocess debug\nexternal debug\n"
                                        "init debug\ntiming debug\ninternal debug\nparameters debug\nmidi debug\n";
inline constexpr int32_t kEngineBlock = 44;

inline std::string TestProcessorPath(const std::string& variant) {
  return std::string(LUMI_TEST_PROCESSOR_DIR) + "/TestProcessor" + variant + ".so";
}

// A host block as the process-data manager hands it over: channel buffers, MIDI, parameter
// changes and output lists, all allocated up front so that processing can be counted.
class HostBlock {
public:
  explicit HostBlock(int32_t inputs = 2, int32_t outputs = 2, int32_t maxFrames = 4096)
      : mIn(inputs, std::vector<float>(maxFrames)), mOut(outputs, std::vector<float>(maxFrames)), mOutValues(4096),
        mOutEvents(1024) {
    for (auto& channel : mIn)
      mInPointers.push_back(channel.data());
    for (auto& channel : mOut)
      mOutPointers.push_back(channel.data());
    mMidi.reserve(4096);
    mParams.reserve(4096);
  }

  // Points the record at the buffers for a block of `frames` and empties the output lists.
  NorvaneProcessData& Prepare(int32_t frames) {
    mData = NorvaneProcessData{};
    mData.mOldTransport.mSampleRate = 44100.0f;
    mData.mOldTransport.mTempo = 120.0f;
    mData.mSampleRate = 44100.0f;
    mData.mTempo = 120.0f;
    mData.mNbFrames = frames;
    mData.mInputs = mInPointers.data();
    mData.mNbInputs = static_cast<int32_t>(mIn.size());
    mData.mOutputs = mOutPointers.data();
    mData.mNbOutputs = static_cast<int32_t>(mOut.size());
    mData.mMidiEvents = mMidi.data();
    mData.mNbMidiEvents = static_cast<int32_t>(mMidi.size());
    mData.mParamChanges = mParams.data();
    mData.mNbParamChanges = static_cast<int32_t>(mParams.size());
    mData.mOutValues = mOutValues.data();
    mData.mOutEvents = mOutEvents.data();
    return mData;
  }

  std::vector<std::vector<float>> mIn;
  std::vector<std::vector<float>> mOut;
  std::vector<float*> mInPointers;
  std::vector<float*> mOutPointers;
  std::vector<NorvaneMIDIPacket> mMidi;
  std::vector<ProcessorParamChange> mParams;
  std::vector<OutputValuePacket> mOutValues;
  std::vector<NorvaneMIDIPacket> mOutEvents;
  NorvaneProcessData mData{};
};

// One variant of the test processor library, its probe and a handler over it. The members are
// declared so that the handler goes before the shared pre-processor handler, that one before
// the factories and the factories before the library.
class TestProcessorFixture : public ::testing::Test {
protected:
  // Loads the variant and resets its probe; adjust the probe before CreateHandler.
  ::Norvane::Test::TestProcessorProbe& Open(const std::string& variant = "V9") {
    mFactories = LoadPlugInFactory(mLibrary, TestProcessorPath(variant));
    EXPECT_FALSE(mFactories.IsEmpty()) << variant;
    auto probeFunction = reinterpret_cast<GetTestProcessorProbeFn>(mLibrary.GetSymbol("GetTestProcessorProbe"));
    EXPECT_NE(probeFunction, nullptr);
    mProbe = probeFunction ? probeFunction() : nullptr;
    if (mProbe)
      mProbe->Reset();
    return *mProbe;
  }

  PlugInHandler& CreateHandler() {
    mHandler = CreatePlugInHandler("TestProcessor", 0, mFactories, mSharedPre, nullptr);
    EXPECT_NE(mHandler, nullptr);
    return *mHandler;
  }

  // Open, create, initialise and set up at 44.1 kHz: the usual starting point.
  PlugInHandler& Ready(const std::string& variant = "V9") {
    Open(variant);
    PlugInHandler& handler = CreateHandler();
    EXPECT_TRUE(handler.Initialize(false));
    const float rate = 44100.0f;
    EXPECT_TRUE(handler.SetUpProcessing(&rate));
    return handler;
  }

  void TearDown() override {
    mHandler.reset();
    mSharedPre.reset();
    mFactories = PlugInFactoryPair();
  }

  DynamicLibrary mLibrary;
  PlugInFactoryPair mFactories;
  std::unique_ptr<PrePlugInHandler> mSharedPre;
  std::unique_ptr<PlugInHandler> mHandler;
  ::Norvane::Test::TestProcessorProbe* mProbe = nullptr;
};

} // namespace Norvane::WrapperLib::HostTests
