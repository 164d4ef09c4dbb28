#include "tests/wrapperlib/NorvaneProcessor/PlugInsManagerTestSupport.h"
#include "wrapperlib/src/NorvaneProcessor/PrePlugInHandler.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include <functional>
#include <string>
#include <vector>

namespace Norvane::WrapperLib::HostTests {
namespace {

using ::Norvane::Test::ProbeCallKind;
using ::Norvane::Test::ProbeOrderedCall;

constexpr uint32_t kGain = 0, kMode = 1, kMix = 2, kShape = 3, kLoading = 4;
constexpr uint32_t kFillerCount = 120; // host-visible parameters: the reserved tail starts at 26

class PlugInsManagerBindingTest : public PlugInsManagerFixture {
protected:
  // Loads the variant as the only processor, with a fresh instrument whose host-visible list
  // holds `kFillerCount` parameters that are not transmitted; tests overwrite the ones they use.
  void Open(const std::string& variant) {
    mProbe = &Library(variant);
    AddProcessor(variant, "main", true);
    Loaded();
    mInstrument = mNextInstrument++;
    InstrumentParamDescArray::GetInstance()->Add(mInstrument);
    Set().SetFirstMIDICCHelperVstIndex(kFillerCount);
    for (uint32_t k = 0; k < kFillerCount; ++k) {
      ParameterDescriptor d;
      d.mName = "Filler" + std::to_string(k);
      d.mProcessorTarget = ProcessorTarget::NotTransmitted;
      d.mFlags = 0;
      Set().AddDescriptor(DescriptorList::Vst, d, k);
    }
  }
  InstrumentParamDesc& Set() { return InstrumentParamDescArray::GetInstance()->At(mInstrument); }
  PlugInSlot& Slot() { return Manager().GetSlots()[0]; }
  SlotContext Context() { return {static_cast<uint32_t>(mInstrument), 0}; }

  // Host-visible parameter k made into a transmitted float parameter of the main processor.
  ParameterDescriptor& Param(uint32_t k, const std::string& processorName,
                             uint32_t target = ProcessorTarget::MainProcessor, uint32_t flags = 0) {
    ParameterDescriptor& d = Set().GetDescriptor(k);
    d.mProcessorInstance = 0;
    d.mProcessorParamName = processorName;
    d.mProcessorTarget = target;
    d.mProcessorParamIndex = -1;
    d.mPreProcessorParamIndex.reset();
    d.mFlags = flags;
    d.mDefaultValue.SetFloat(0.25f);
    return d;
  }
  bool Bind(uint32_t k) {
    return Manager().InitBindingParamId(Slot(), k, 0, k, Set().GetDescriptor(k), Set(), Context());
  }
  std::vector<ProbeOrderedCall> Ordered() const {
    return {mProbe->mOrdered, mProbe->mOrdered + mProbe->mNbOrdered};
  }

  ::Norvane::Test::TestProcessorProbe* mProbe = nullptr;
  int32_t mInstrument = 0;
  static inline int32_t mNextInstrument = 900;
};

TEST_F(PlugInsManagerBindingTest, BindsEachKindOfParameterWithoutPreProcessor) {
  Open("Binding");
  mController.mValues[9] = 0.5f;
  mController.mValues[0] = 0.75f;
  struct Case {
    const char* mWhat;
    std::function<void()> mPrepare;
    uint32_t mLocal;
    bool mResult;
    uint32_t mTarget;      // after binding
    int32_t mProcessorId;  // after binding
    const char* mLogLine;  // expected in the log, or null
  };
  const Case cases[] = {
      {"other processor", [&] { Param(5, "Nope").mProcessorInstance = 1; }, 5, true, ProcessorTarget::MainProcessor,
       -1, nullptr},
      {"not transmitted", [&] { Param(6, "Nope", ProcessorTarget::NotTransmitted); }, 6, true,
       ProcessorTarget::NotTransmitted, -1, nullptr},
      {"engine loading state", [&] { Param(7, "PresetLoading"); }, 7, true, ProcessorTarget::NotTransmitted, -1,
       nullptr},
      {"unknown in the reserved tail", [&] { Param(100, "Nope"); }, 100, true, ProcessorTarget::NotTransmitted, -1,
       nullptr},
      {"unknown elsewhere", [&] { Param(8, "Nope"); }, 8, false, ProcessorTarget::MainProcessor, -1,
       "param `Nope` not found in the engine `TestProcessor`. Meaning VST not recognized"},
      {"shared without pre-processor", [&] { Param(9, "Mix", ProcessorTarget::SharedByPreAndProcessor); }, 9, true,
       ProcessorTarget::SharedByPreAndProcessor, static_cast<int32_t>(kMix), nullptr},
      {"ignored on load", [&] { Param(10, "Shape", ProcessorTarget::MainProcessor, ParamFlag::IgnoreOnLoad); }, 10,
       true, ProcessorTarget::MainProcessor, static_cast<int32_t>(kShape), nullptr},
      {"owner has no float value", [&] { Param(11, "Mode"); }, 11, false, ProcessorTarget::MainProcessor,
       static_cast<int32_t>(kMode), nullptr},
      {"first processor id", [&] { Param(0, "Gain"); }, 0, true, ProcessorTarget::MainProcessor,
       static_cast<int32_t>(kGain), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mWhat);
    c.mPrepare();
    mProbe->Reset();
    const std::size_t linesBefore = Log().Lines().size();
    EXPECT_EQ(Bind(c.mLocal), c.mResult);
    const ParameterDescriptor& d = Set().GetDescriptor(c.mLocal);
    EXPECT_EQ(d.mProcessorTarget, c.mTarget);
    EXPECT_EQ(d.mProcessorParamIndex, c.mProcessorId);
    EXPECT_FALSE(d.mPreProcessorParamIndex.has_value());
    const auto lines = Log().Lines();
    const std::vector<std::string> added(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end());
    if (c.mLogLine) {
      ASSERT_EQ(added.size(), 1u);
      EXPECT_NE(added[0].find(c.mLogLine), std::string::npos) << added[0];
    } else {
      EXPECT_TRUE(added.empty()) << added[0];
    }
    // Only a bound parameter with a value gets its initial value.
    const bool sent = mProbe->mNbOrdered != 0;
    EXPECT_EQ(sent, std::string(c.mWhat) == "shared without pre-processor" || std::string(c.mWhat) == "first processor id");
  }
  EXPECT_EQ(Ordered().back().mId, kGain);
  EXPECT_FLOAT_EQ(Ordered().back().mValue, 0.75f);
}

TEST_F(PlugInsManagerBindingTest, BindsThroughThePreProcessor) {
  Open("WithPre");
  PrePlugInHandler* pre = Manager().GetPreProcessorHandler();
  ASSERT_NE(pre, nullptr);
  mController.mValues[12] = 0.5f;
  Param(12, "Drive", ProcessorTarget::PreProcessorOnly).mTriggerTransition = true;
  EXPECT_TRUE(Bind(12));
  const ParameterDescriptor& drive = Set().GetDescriptor(12);
  EXPECT_EQ(drive.mProcessorParamIndex, static_cast<int32_t>(*pre->FindPreProcessorParamId("Drive")));
  EXPECT_TRUE(pre->IsWatched(static_cast<uint32_t>(drive.mProcessorParamIndex)));

  // A shared parameter the pre-processor does not know.
  Param(13, "Mix", ProcessorTarget::SharedByPreAndProcessor);
  EXPECT_FALSE(Bind(13));
  EXPECT_TRUE(Log().Contains("param `Mix` with flag `SharedByPreAndProcessor` not found in the engine `"));
  EXPECT_TRUE(Log().Contains("`. PreProcessorParamId is: `nullop`. ProcessorParamId is: `-1`"));
}

TEST_F(PlugInsManagerBindingTest, CheckBindingFramesTheValuesWithTheLoadingStateAndPrimes) {
  Open("Binding");
  Param(0, "PresetLoading");
  mController.mReservedIds[{0, IParametersModifier::kPresetLoadingReservedIndex}] = 0;
  // All-sounds-off: ignored on load, bound by CheckBinding itself.
  Set().RegisterParamName("VST3_CtrlAllSoundsOff", 1);
  Param(1, "Shape", ProcessorTarget::MainProcessor, ParamFlag::IgnoreOnLoad);
  // The value lists are made when a descriptor is added: fresh descriptors for them.
  auto add = [&](const std::string& name, const std::string& processorName, uint32_t flags, bool internal,
                 std::size_t dataSize) {
    ParameterDescriptor d;
    d.mName = name;
    d.mProcessorInstance = 0;
    d.mProcessorParamName = processorName;
    d.mFlags = flags;
    if (dataSize)
      d.mDefaultValue = ParamValue(std::vector<uint8_t>(dataSize, 3).data(), dataSize);
    else
      d.mDefaultValue.SetFloat(0.0f);
    const auto& list = internal ? Set().GetInternalParamDescriptors() : Set().GetVstParamDescriptors();
    const ParamId id = static_cast<ParamId>(list.size()) | (internal ? 0x80000000u : 0u);
    Set().AddDescriptor(internal ? DescriptorList::Internal : DescriptorList::Vst, d, id);
    return id;
  };
  const ParamId stateGain = add("StateGain", "Gain", ParamFlag::SavedInState, false, 0);
  const ParamId presetMix = add("PresetMix", "Mix", ParamFlag::SavedInPreset, false, 0);
  const ParamId table = add("Table", "Mode", ParamFlag::SavedInState | ParamFlag::SavedInPreset, true, 12);
  const ParamId optimized = add("Optimized", "Mix", ParamFlag::SavedInState | ParamFlag::OptimizeLoad, false, 0);
  mController.mValues[stateGain] = 0.5f;
  mController.mValues[presetMix] = 0.25f;
  mController.mValues[optimized] = 0.125f;
  mController.mValues[0] = 0.0f;
  mController.mValues[1] = 0.0f;

  EXPECT_TRUE(Manager().CheckBinding(Slot(), false, Context(), {}));
  mProbe->Reset();
  std::vector<int32_t> notifications;
  struct User {
    std::vector<int32_t>* mCalls;
    ::Norvane::Test::TestProcessorProbe* mProbe;
  } user{&notifications, mProbe};
  PlugInsManager::BindingNotification notify{
      &user, [](void* u) {
        auto* self = static_cast<User*>(u);
        self->mCalls->push_back(self->mProbe->mNbOrdered);
      },
      true};
  // Bound already: nothing is bound again, the values are still sent.
  EXPECT_FALSE(Slot().mNeedsBinding);
  Manager().CheckBinding(Slot(), false, Context(), notify);
  const auto calls = Ordered();
  const Info_V6& info = Slot().mHandler->GetInfo();
  const std::vector<std::pair<ProbeCallKind, std::pair<uint32_t, float>>> expected = {
      {ProbeCallKind::Value, {kLoading, 1.0f}}, {ProbeCallKind::Value, {kShape, 1.0f}},
      {ProbeCallKind::Value, {kShape, 0.0f}},   {ProbeCallKind::Data, {kMode, 0.0f}},
      {ProbeCallKind::Value, {kGain, 0.5f}},    {ProbeCallKind::Value, {kLoading, 0.0f}},
      {ProbeCallKind::ProcessV1, {0, 120.0f}}};
  ASSERT_EQ(calls.size(), expected.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].mKind, expected[i].first);
    EXPECT_EQ(calls[i].mId, expected[i].second.first);
    EXPECT_FLOAT_EQ(calls[i].mValue, expected[i].second.second);
  }
  EXPECT_EQ(calls[3].mSize, 12u);
  EXPECT_EQ(calls[6].mSize, info.mBlockSize);
  EXPECT_EQ(calls[6].mLeading, 1);
  EXPECT_FLOAT_EQ(calls[6].mSampleRate, Manager().GetSampleRate());
  EXPECT_EQ(notifications, (std::vector<int32_t>{3, 3, 5}));

  // Preset lists: the preset-saved value instead of the state-saved one; a pending change of an
  // optimised parameter is sent.
  mProbe->Reset();
  mController.mPendingChanges.insert(optimized);
  Manager().CheckBinding(Slot(), true, Context(), {});
  std::vector<uint32_t> values;
  for (const auto& call : Ordered())
    if (call.mKind == ProbeCallKind::Value)
      values.push_back(call.mId);
  EXPECT_EQ(values, (std::vector<uint32_t>{kLoading, kShape, kShape, kMix, kLoading}));
  mProbe->Reset();
  Manager().CheckBinding(Slot(), false, Context(), {});
  values.clear();
  for (const auto& call : Ordered())
    if (call.mKind == ProbeCallKind::Value)
      values.push_back(call.mId);
  EXPECT_EQ(values, (std::vector<uint32_t>{kLoading, kShape, kShape, kGain, kMix, kLoading}));
  (void)table;
}

TEST_F(PlugInsManagerBindingTest, CheckBindingReportsTheResult) {
  Open("Binding");
  Param(0, "Gain");
  mController.mValues[0] = 0.5f;
  EXPECT_TRUE(Manager().CheckBinding(Slot(), false, Context(), {}));
  EXPECT_TRUE(Log().Contains("[XML] Binding between vst3 and engine parameters OK"));

  Slot().mNeedsBinding = true;
  Param(1, "Nope");
  mProbe->Reset();
  EXPECT_FALSE(Manager().CheckBinding(Slot(), false, Context(), {}));
  EXPECT_TRUE(Log().Contains("[XML] Binding between vst3 and engine parameters FAILED for slot 0"));
  EXPECT_EQ(mProbe->mNbProcessV1, 1); // the values were still sent and the engine primed

  PlugInSlot empty;
  mProbe->Reset();
  EXPECT_TRUE(Manager().CheckBinding(empty, false, Context(), {}));
  EXPECT_EQ(mProbe->mNbOrdered, 0);
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
