#pragma once

// The controller as the preset-parameter bridge sees it: instrument tables, descriptor sets and
// parameter sets that a test fills, and a record of edits, parameter set-ups and converter runs.

#include "basictools/ParamValue.h"
#include "jucenorvanelib/src/Preset/IPresetManager.h"
#include "jucenorvanelib/src/Preset/PresetLoader.h"
#include "wrapperlib/src/Params/BaseParameter.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"
#include "wrapperlib/src/Params/ParameterNotifier.h"
#include "wrapperlib/src/presets/IPresetParamHost.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::WrapperLib::Test {

// Records every value it is told to apply, with its change source.
class RecordingParameter : public BaseParameter {
public:
  RecordingParameter(ParamId id, ParameterNotifier& notifier)
      : BaseParameter(id, "p", false, EmptyItemList, "", 0.f, notifier) {}
  void ApplyValue(const ParamValue& value, int source) override { mApplied.emplace_back(value, source); }
  std::vector<std::pair<ParamValue, int>> mApplied;
};

class FakePresetParamHost : public IPresetParamHost {
public:
  struct Edit {
    int mSource;
    ParamId mId;
    ParamValue mValue;
  };

  int32_t GetSlotInstrument(uint32_t engineSlot, int32_t table) override {
    return engineSlot < 3 ? mInstruments[Table(table)][engineSlot] : 0;
  }
  const InstrumentParamDesc* GetInstrumentParamDesc(int32_t instrument) override {
    const auto found = mDescriptors.find(instrument);
    return found != mDescriptors.end() ? found->second.get() : nullptr;
  }
  BaseParameter* GetParameterInSet(ParamId id, int32_t table) override { return Find(id, table); }
  std::string GetParamStringValue(ParamId id) override {
    const auto found = mStrings.find(id);
    return found != mStrings.end() ? found->second : std::string();
  }
  void PerformEdit(int source, ParamId id, const ParamValue& value) override { mEdits.push_back({source, id, value}); }
  bool AddParameters(int32_t table, int32_t instrument) override {
    mAddedParameters.emplace_back(table, instrument);
    return true;
  }
  bool IsMappingChanged() override { return mMappingChanged; }
  bool ConvertPreset(JuceNorvaneLib::PresetData&, int32_t slot, int32_t instrument) override {
    mConverted.emplace_back(slot, instrument);
    return false;
  }

  // A descriptor set for the instrument, created on first use.
  InstrumentParamDesc& Descriptors(int32_t instrument) {
    auto& set = mDescriptors[instrument];
    if (!set)
      set = std::make_unique<InstrumentParamDesc>();
    return *set;
  }
  // Appends a descriptor to the instrument's list and gives its slot-local identifier.
  ParamId AddDescriptor(int32_t instrument, DescriptorList list, const ParameterDescriptor& descriptor) {
    InstrumentParamDesc& set = Descriptors(instrument);
    const bool internal = list == DescriptorList::Internal;
    const auto index = static_cast<uint32_t>(internal ? set.GetInternalParamDescriptors().size()
                                                      : set.GetVstParamDescriptors().size());
    const ParamId id = internal ? MakeInternalParamId(0, index) : MakeVstParamId(0, index);
    set.AddDescriptor(list, descriptor, id);
    return id;
  }
  void SetInstrument(uint32_t engineSlot, int32_t instrument, int32_t table = 0) {
    mInstruments[Table(table)][engineSlot] = instrument;
  }
  RecordingParameter& AddParameter(ParamId id, const ParamValue& value, int32_t table = 0) {
    auto& parameter = mParameters[{Table(table), id}];
    parameter = std::make_unique<RecordingParameter>(id, mNotifier);
    parameter->SetValue(value, 0, NotifyNever);
    parameter->mApplied.clear();
    return *parameter;
  }
  RecordingParameter* Find(ParamId id, int32_t table) {
    const auto found = mParameters.find({Table(table), id});
    return found != mParameters.end() ? found->second.get() : nullptr;
  }

  std::vector<Edit> mEdits;
  std::vector<std::pair<int32_t, int32_t>> mAddedParameters;
  std::vector<std::pair<int32_t, int32_t>> mConverted;
  std::map<ParamId, std::string> mStrings;
  bool mMappingChanged = false;

private:
  static int Table(int32_t table) { return table == 1 ? 1 : 0; }

  ParameterNotifier mNotifier;
  std::map<int32_t, std::unique_ptr<InstrumentParamDesc>> mDescriptors;
  std::array<std::array<int32_t, 3>, 2> mInstruments{};
  std::map<std::pair<int, ParamId>, std::unique_ptr<RecordingParameter>> mParameters;
};

// A preset manager that loads nothing: the bridge reads its current preset.
class BridgeTestManager : public JuceNorvaneLib::IPresetManager {
public:
  BridgeTestManager() : IPresetManager(NewLoaderHolder(*this)) {}
  bool LoadPreset(const JuceNorvaneLib::PresetData&, const JuceNorvaneLib::PresetToLoad&, bool) override {
    return false;
  }
  std::string WriteTemporaryPreset(const JuceNorvaneLib::PresetData&) override { return {}; }

private:
  static std::unique_ptr<JuceNorvaneLib::PresetLoader>& NewLoaderHolder(IPresetManager& manager) {
    thread_local std::unique_ptr<JuceNorvaneLib::PresetLoader> holder;
    holder = std::make_unique<JuceNorvaneLib::PresetLoader>(manager);
    return holder;
  }
};

} // namespace Norvane::WrapperLib::Test
