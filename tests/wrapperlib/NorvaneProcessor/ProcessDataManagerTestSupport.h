#pragma once

#include "basictools/DynamicLibrary.h"
#include "tests/support/FakeController.h"
#include "tests/support/HostProcessData.h"
#include "tests/support/LogCapture.h"
#include "tests/support/testprocessor/TestProcessorProbe.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessorHostTestSupport.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessDataManager.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessDataWithBuffers.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessorDescriptors.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Norvane::WrapperLib::HostTests {

inline constexpr const char* kDataManagerLogConf =
    "LogInRelease 1\nLogOutputColors 0\nprocess debug\ninternal debug\nmessage debug\nmidi debug\n"
    "parameters debug\nexit debug\n";

// Processor parameter ids of the test processor.
inline constexpr uint32_t kGainId = 0;
inline constexpr uint32_t kModeId = 1;
inline constexpr uint32_t kMixId = 2;
inline constexpr uint32_t kPreMixId = 9;
inline constexpr uint32_t kSecondInstrument = 77;
inline constexpr uint32_t kFirstHelper = 3000;

// A mapping manager whose destinations a test sets per source: pairs (destination, factor), the
// destination's value being factor x v (or 1 - v for a negative factor). Allocates nothing once
// its tables are built.
class FakeMappingMgr : public IParamMappingMgr {
public:
  bool ExchangeResetRequest() override { return std::exchange(mResetRequest, false); }
  void CopyBaseValues(std::vector<MappingRecord>& out) override { out.push_back({0, 0.0f}); }
  void ComputeDestinations(uint32_t id, float value, const ProcessValueCaches&, std::vector<MappingRecord>& out,
                           const std::vector<MappingRecord>&, MappingScratchMap&, MappingScratchMap&) override {
    ++mComputeCalls;
    const auto found = mDestinations.find(id);
    if (found == mDestinations.end())
      return;
    // Point p of a queue may have more destinations than point 0 (mGrowAfterFirst).
    const std::size_t count = mGrowAfterFirst && mComputeCalls == 1 ? 1 : found->second.size();
    for (std::size_t i = 0; i < count; ++i) {
      const auto& [destination, factor] = found->second[i];
      out.push_back({destination, factor < 0.0f ? 1.0f - value : factor * value});
    }
  }
  std::optional<uint32_t> FindMappedParam(uint32_t id) override {
    const auto found = mOneToOne.find(id);
    return found != mOneToOne.end() ? std::optional<uint32_t>(found->second) : std::nullopt;
  }
  float GetMappingOffset(uint32_t, MappingScratchMap&) override { return mOffset; }

  std::map<uint32_t, std::vector<std::pair<uint32_t, float>>> mDestinations;
  std::map<uint32_t, uint32_t> mOneToOne;
  bool mResetRequest = false;
  bool mGrowAfterFirst = false;
  int32_t mComputeCalls = 0;
  float mOffset = 0.0f;
};

// A handler over no processor whose description a test sets: enough for SetUpAudio.
class DescribedHandler : public PlugInHandler {
public:
  explicit DescribedHandler(const Info_V6& info)
      : PlugInHandler("Described", 0, nullptr, nullptr), mDescription(info) {}
  const Info_V6& GetInfo() const override { return mDescription; }
  Info_V6 mDescription;
};

// A process-data manager set up over a plug-ins manager with the test processor in slots 0 and
// 1, a fake controller (instrument 52 in slot 0, 77 in slot 1) and a captured log. Every test
// finds its descriptors by name, so the descriptor sets may already hold them.
class ProcessDataManagerFixture : public ::testing::Test {
protected:
  ProcessDataManagerFixture() { ProcessorDescriptors::GetInstance()->Reset(); }
  ~ProcessDataManagerFixture() override {
    mDataManager.reset();
    mPlugIns.reset();
    ProcessorDescriptors::GetInstance()->Reset();
  }

  void SetUp() override {
    mLibrary = std::make_unique<DynamicLibrary>();
    ASSERT_TRUE(mLibrary->LoadLib(TestProcessorPath("V9").c_str(), true)) << mLibrary->mError;
    mProbe = reinterpret_cast<GetTestProcessorProbeFn>(mLibrary->GetSymbol("GetTestProcessorProbe"))();
    mProbe->Reset();
    ASSERT_TRUE(ProcessorDescriptors::GetInstance()->AddDescriptor(TestProcessorPath("V9"), "main", true));
    ASSERT_TRUE(ProcessorDescriptors::GetInstance()->AddDescriptor(TestProcessorPath("V9"), "second", false));
    mPlugIns = std::make_unique<PlugInsManager>();
    ASSERT_TRUE(mPlugIns->Init(&mController, nullptr));
    ASSERT_TRUE(mPlugIns->LoadPlugInsFactories());
    ASSERT_TRUE(mPlugIns->PutProcessorInstanceInSlot(mPlugIns->GetSlots()[1], 0, kSecondInstrument));

    InstrumentParamDescArray::GetInstance()->Add(52);
    InstrumentParamDescArray::GetInstance()->Add(kSecondInstrument);
    InstrumentParamDescArray::GetInstance()->At(52).SetFirstMIDICCHelperVstIndex(kFirstHelper);
    auto bound = [](int32_t processorParam) {
      return [processorParam](ParameterDescriptor& d) {
        d.mProcessorInstance = 0;
        d.mProcessorParamIndex = processorParam;
      };
    };
    mGain = Param(52, "Gain", bound(kGainId));
    mMix = Param(52, "Mix", [](ParameterDescriptor& d) {
      d.mProcessorInstance = 0;
      d.mProcessorParamIndex = kMixId;
      d.mPreProcessorParamIndex = kPreMixId;
    });
    mUnbound = Param(52, "Unbound", bound(-1));
    mAllNotesOff = Param(52, "VST3_CtrlAllNotesOff", bound(kGainId));
    mMacro = Param(52, "Macro", [](ParameterDescriptor& d) {
      d.mProcessorTarget = ProcessorTarget::NotTransmitted;
      d.mProcessorInstance = 0;
      d.mMappingFlags = MappingFlag::Mappable | MappingFlag::MapAssignable;
      d.mMappingCount = 4;
    });
    mRefused = Param(52, "Refused", bound(50)); // no such processor parameter
    mKeyboardNote = Param(52, "KeyboardNote1", [](ParameterDescriptor& d) {
      d.mProcessorTarget = ProcessorTarget::NotTransmitted;
      d.mProcessorInstance = 0;
    });
    for (int note = 2; note <= 3; ++note)
      Param(52, "KeyboardNote" + std::to_string(note), [](ParameterDescriptor& d) {
        d.mProcessorTarget = ProcessorTarget::NotTransmitted;
        d.mProcessorInstance = 0;
      });
    mTable = Param(52, "Table", [](ParameterDescriptor& d) {
      d.mProcessorInstance = 0;
      d.mProcessorParamIndex = kModeId;
      const uint8_t bytes[8] = {};
      d.mDefaultValue = ParamValue(bytes, sizeof(bytes));
    });
    mMidiChannel = Param(52, "MIDI Channel", bound(-1), true);
    mSecondGain = kSlotIdRange + Param(kSecondInstrument, "Gain", bound(kGainId));

    mController.mSlotInstruments = {52, kSecondInstrument, 0};
    mController.mReservedParamIds[{1, IParametersModifier::kMidiChannelReservedIndex, 0}] = mMidiChannel;
    mController.mReservedParamIds[{0, IParametersModifier::kKeyboardNoteReservedIndex, 0}] = mKeyboardNote;
    mController.mValues[mMidiChannel] = 0.0f;
    mController.mMappingMgr = &mMapping;
    mController.mProcessStarted = true;

    mDataManager = std::make_unique<ProcessDataManager>();
    mDataManager->SetUp(&mController, mPlugIns.get());
    mDataManager->SetUpSlot(0);
    mDataManager->SetUpSlot(1);
  }

  static constexpr uint32_t kSlotIdRange = ProcessDataManager::kSlotIdRange;

  // The id of the named parameter of the instrument (bit 31 for an internal one), added when the
  // set does not hold it yet; `edit` then sets its fields.
  static uint32_t Param(uint32_t instrument, const std::string& name,
                        const std::function<void(ParameterDescriptor&)>& edit, bool internal = false) {
    InstrumentParamDesc& set = InstrumentParamDescArray::GetInstance()->At(static_cast<int32_t>(instrument));
    std::optional<ParamId> id = set.GetParamIdFromName(name);
    if (!id) {
      ParameterDescriptor descriptor;
      descriptor.mName = name;
      const auto& list = internal ? set.GetInternalParamDescriptors() : set.GetVstParamDescriptors();
      const ParamId next = static_cast<ParamId>(list.size()) | (internal ? 0x80000000u : 0u);
      set.AddDescriptor(internal ? DescriptorList::Internal : DescriptorList::Vst, descriptor, next);
      id = next;
    }
    ParameterDescriptor& descriptor = set.GetDescriptor(*id);
    descriptor.mName = name;
    edit(descriptor);
    return *id;
  }
  static ParameterDescriptor& Descriptor(uint32_t instrument, uint32_t id) {
    return InstrumentParamDescArray::GetInstance()
        ->At(static_cast<int32_t>(instrument))
        .GetDescriptor(id % kSlotIdRange | (id & 0x80000000u));
  }

  PlugInHandler* Handler(uint32_t slot) { return mPlugIns->GetSlots()[slot].mHandler.get(); }
  bool Push(uint32_t id, float value) {
    return mDataManager->PushParamDataToProcessorFromUIThread(id, &value, sizeof(value));
  }

  // One block of the slot through SetUpNorvaneProcessData and SetUpMidi.
  bool RunBlock(uint32_t slot = 0, int32_t state = 0) {
    mState = state;
    const bool result = mDataManager->SetUpNorvaneProcessData(mHost.Rebind(), mRecord, slot, Handler(slot), true);
    mDataManager->SetUpMidi(mHost.mData, mRecord, slot, Handler(slot), &mState);
    return result;
  }
  std::vector<ProcessorParamChange> Packets() const {
    const auto& d = mRecord.mData;
    return {d.mParamChanges, d.mParamChanges + d.mNbParamChanges};
  }
  std::vector<NorvaneMIDIPacket> Midi() const {
    const auto& d = mRecord.mData;
    return {d.mMidiEvents, d.mMidiEvents + d.mNbMidiEvents};
  }

  ::Norvane::Test::LogCapture& Log() { return mLog->Capture(); }

  std::unique_ptr<::Norvane::Test::ScopedConsoleLog> mLog =
      std::make_unique<::Norvane::Test::ScopedConsoleLog>(kDataManagerLogConf);
  std::unique_ptr<DynamicLibrary> mLibrary;
  ::Norvane::Test::TestProcessorProbe* mProbe = nullptr;
  ::Norvane::Test::FakeController mController;
  FakeMappingMgr mMapping;
  std::unique_ptr<PlugInsManager> mPlugIns;
  std::unique_ptr<ProcessDataManager> mDataManager;
  ::Norvane::Test::HostProcessBlock mHost{{2}, {2}};
  ProcessDataWithBuffers mRecord;
  int32_t mState = 0;

  uint32_t mGain = 0, mMix = 0, mUnbound = 0, mAllNotesOff = 0, mMacro = 0, mRefused = 0, mKeyboardNote = 0, mTable = 0,
           mMidiChannel = 0, mSecondGain = 0;
};

} // namespace Norvane::WrapperLib::HostTests

namespace Norvane {
inline bool operator==(const ProcessorParamChange& a, const ProcessorParamChange& b) {
  return a.mId == b.mId && a.mSampleOffset == b.mSampleOffset && a.mValue == b.mValue;
}
inline void PrintTo(const ProcessorParamChange& p, std::ostream* os) {
  *os << "{" << p.mId << ", " << p.mSampleOffset << ", " << p.mValue << "}";
}
} // namespace Norvane
