#include "wrapperlib/src/NorvaneProcessor/ContentLoaderParams.h"

#include "basictools/CException.h"
#include "basictools/Log.h"
#include "basictools/Resources.h"
#include "basictools/math/mapping/PotardMappingUtils.h"
#include "wrapperlib/src/NorvaneProcessor/HostInfo.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessorDescriptors.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"
#include "wrapperlib/src/Params/ItemList.h"

#include <initializer_list>
#include <optional>

namespace Norvane::WrapperLib {
namespace {

constexpr std::string_view kCategory = "description";

// Flags as the built-in rows give them: bits to clear, then bits to set.
void ChangeFlags(ParameterDescriptor& d, uint32_t clear, uint32_t set) { d.mFlags = (d.mFlags & ~clear) | set; }

constexpr uint32_t kState = ParamFlag::SavedInState;
constexpr uint32_t kPreset = ParamFlag::SavedInPreset;
constexpr uint32_t kPrefFile = ParamFlag::SavedInPrefFile;
constexpr uint32_t kNotModified = ParamFlag::NotSetModified;
constexpr uint32_t kIgnoreOnLoad = ParamFlag::IgnoreOnLoad;
constexpr uint32_t kMidiAssignable = ParamFlag::MidiAssignable;

// A controller-navigation row.
struct NavigationParam {
  std::string_view name;
  std::string_view displayName;
  bool midiAssignable;
  float defaultValue;
};

std::vector<NavigationParam> NavigationParams(bool ivorix) {
  std::vector<NavigationParam> rows = {
      {"Select Preset Timeout", "", false, 0.5f},
      {"Browse Preset", "Navigate through presets", true, 0.5f},
      {"Validate Preset", "Select Preset", true, 0.5f},
      {"Browse Filter", "Navigate through filters", true, 0.5f},
      {"Validate Filter", "Add/Remove selected filter", true, 0.5f},
      {"Select Multi Filter", "", false, 0.5f},
      {"Clear Filters", "", false, 0.5f},
      {"Active Filter Preset", "", false, 0.5f},
      {"Active Filter Category", "", false, 0.5f},
      {"Browse Back", "", false, 0.5f},
      {"SendValuesToMIDIController", "", false, 0.5f},
      {ivorix ? "Unused" : "Previous Preset", "", !ivorix, 0.f},
      {ivorix ? "Unused2" : "Next Preset", "", !ivorix, 0.f},
      {"HW Controller Shift", "", false, 0.f},
      {"Select TactrumMk2 Filter", "", false, 0.f},
      {"Oct Minus", "", false, 0.f},
      {"Oct Plus", "", false, 0.f},
      {"HardwareSaveControl", "Saves the current preset", true, 0.f},
      {"HardwareUndoControl", "Undo the last action", true, 0.f},
      {"HardwareRedoControl", "Redo the last action", true, 0.f},
  };
  static constexpr std::string_view kDisplayControls[] = {
      "HardwareDisplayControl1", "HardwareDisplayControl2", "HardwareDisplayControl3", "HardwareDisplayControl4",
      "HardwareDisplayControl5", "HardwareDisplayControl6", "HardwareDisplayControl7", "HardwareDisplayControl8"};
  for (const std::string_view name : kDisplayControls)
    rows.push_back({name, "", false, 0.f});
  rows.push_back({"HardwareBackControl", "", false, 0.f});
  return rows;
}

// The main processor's descriptor; "No main processor !" when the instance is unknown.
const ProcessorDescriptor& MainProcessor(const std::string& instance) {
  const ProcessorDescriptor& processor = ProcessorDescriptors::GetInstance()->GetDescriptorByName(instance);
  if (processor.mProcessorInstanceName.empty())
    NV_THROW("No main processor !");
  return processor;
}

// An internal built-in with the common settings: not transmitted, not MIDI assignable, default 0.
ParameterDescriptor Internal(std::string_view name) {
  ParameterDescriptor d;
  d.mName = std::string(name);
  d.mProcessorTarget = ProcessorTarget::NotTransmitted;
  d.mFlags &= ~kMidiAssignable;
  d.mDefaultValue.SetFloat(0.f);
  return d;
}

void SetItems(ParameterDescriptor& d, InstrumentParamDesc& set, std::initializer_list<std::string_view> texts) {
  d.mHasItemList = true;
  ItemList& list = set.AttachNewItemList(d);
  for (const std::string_view text : texts) {
    list.mProcessorValues.push_back(static_cast<int32_t>(list.mTexts.size()));
    list.mTexts.emplace_back(text);
  }
}

// `first` followed by the numbers from..to as texts; each item's value is its position.
void SetNumberedItems(ParameterDescriptor& d, InstrumentParamDesc& set, std::string_view first, int from, int to,
                      std::string_view prefix = {}) {
  d.mHasItemList = true;
  ItemList& list = set.AttachNewItemList(d);
  list.mTexts.reserve(static_cast<std::size_t>(to - from + 2));
  list.mProcessorValues.reserve(static_cast<std::size_t>(to - from + 2));
  list.mTexts.emplace_back(first);
  list.mProcessorValues.push_back(0);
  for (int number = from; number <= to; ++number) {
    list.mProcessorValues.push_back(static_cast<int32_t>(list.mTexts.size()));
    list.mTexts.push_back(std::string(prefix) + std::to_string(number));
  }
}

void SetData(ParameterDescriptor& d, std::size_t size, const void* bytes = nullptr) {
  d.mDefaultValue.SetData(bytes, size);
}

void SendToMainProcessor(ParameterDescriptor& d, const ProcessorDescriptor& main) {
  d.mProcessorTarget = ProcessorTarget::MainProcessor;
  d.mProcessorInstance = main.mProcessorId;
  d.mProcessorParamName = d.mName;
}

// Whether the 128 descriptors from the one named `base` + "1" are named `base` + 1..128.
bool HasCompleteRun(InstrumentParamDesc& set, const std::string& base) {
  const std::optional<ParamId> first = set.GetParamIdFromName(base + "1");
  if (!first)
    return true;
  const auto& list = IsInternalParam(*first) ? set.GetInternalParamDescriptors() : set.GetVstParamDescriptors();
  const std::size_t start = *first & kParamIndexMask;
  for (std::size_t i = 0; i < 128; ++i)
    if (start + i >= list.size() || list[start + i].mName != base + std::to_string(i + 1))
      return false;
  return true;
}

void MarkMandatory(ParameterDescriptor& d) { ChangeFlags(d, kState | kPreset, kIgnoreOnLoad); }

} // namespace

void ContentLoader::InitVstReservedParameters(ParametersParsingHelper& helper, bool midiCCHelpers) {
  InstrumentParamDesc& set = helper.GetDescriptorSet();
  for (int channel = 0; channel < 16; ++channel) {
    ParameterDescriptor d;
    helper.Add(std::move(BuildProgramChangeDescriptor(d, set, channel)));
  }

  const bool ivorix = RemoveExtension(Norvane::GetFileName(GetFileName())) == "Ivorix";
  for (const NavigationParam& row : NavigationParams(ivorix)) {
    ParameterDescriptor d;
    d.mName = std::string(row.name);
    d.mDisplayName = std::string(row.displayName);
    d.mVstFlags = VstFlag::ReadOnly;
    d.mProcessorTarget = ProcessorTarget::NotTransmitted;
    ChangeFlags(d, kState | kPreset | kMidiAssignable, kIgnoreOnLoad | (row.midiAssignable ? kMidiAssignable : 0));
    d.mDefaultValue.SetFloat(row.defaultValue);
    helper.Add(std::move(d));
  }

  const ProcessorDescriptor& main = MainProcessor(helper.GetDefaultProcessorInstance());
  const auto addMpe = [&](const std::string& name, float min, int32_t channel, int32_t controller) {
    ParameterDescriptor d;
    d.mName = name;
    SendToMainProcessor(d, main);
    d.mVstFlags = VstFlag::MidiCCHelper;
    ChangeFlags(d, kState | kPreset | kMidiAssignable, kIgnoreOnLoad);
    d.mDefaultValue.SetFloat(0.5f);
    d.mMapping = MappingTools::ParamMappingInfo(min, 1.f, MappingTools::PotardMappingUtils::kMappingLinear, 0.f);
    helper.Add(std::move(d));
    set.RegisterMidiCCHelper(name, channel, controller);
  };
  for (int32_t n = 0; n < 16; ++n)
    addMpe("MPE_PitchBend_" + std::to_string(n), -1.f, n, InstrumentParamDesc::kPitchBendController);
  for (int32_t n = 0; n < 16; ++n)
    addMpe("MPE_Aftertouch_" + std::to_string(n), 0.f, n, InstrumentParamDesc::kAfterTouchController);
  for (int32_t n = 0; n < 16; ++n)
    addMpe("MPE_Brightness_" + std::to_string(n), 0.f, n, 74);
  addMpe("MPE_GlobalBrightness", 0.f, -1, 74);
  set.RegisterMidiCCHelper("VST3_PitchBend", -1, InstrumentParamDesc::kPitchBendController);
  set.RegisterMidiCCHelper("VST3_AfterTouch", -1, InstrumentParamDesc::kAfterTouchController);

  if (!midiCCHelpers)
    return;
  set.SetFirstMIDICCHelperVstIndex(static_cast<uint32_t>(set.GetVstParamDescriptors().size()));
  for (int channel = 1; channel <= 16; ++channel) {
    for (uint32_t controller = 0; controller < InstrumentParamDesc::kMidiHelperControllers; ++controller) {
      ParameterDescriptor d;
      d.mName = "MIDI CC helper " + std::to_string(controller) + " [" + std::to_string(channel) + "]";
      d.mDefaultValue.SetFloat(-1.f);
      d.mResetValue = -1.f;
      d.mVstFlags = VstFlag::MidiCCHelper;
      d.mProcessorTarget = ProcessorTarget::NotTransmitted;
      ChangeFlags(d, kState | kPreset | kMidiAssignable, 0);
      helper.Add(std::move(d));
    }
  }
}

void ContentLoader::InitInternalReservedParameters(ParametersParsingHelper& helper) {
  InstrumentParamDesc& set = helper.GetDescriptorSet();
  const ProcessorDescriptor& main = MainProcessor(helper.GetDefaultProcessorInstance());

  // The document may declare these itself: its own parameter is kept.
  const auto declared = [&set](std::string_view name) {
    if (!set.GetParamIdFromName(name))
      return false;
    CLog::Log(kCategory, LogWarning, "Internal parameter ", name,
              " is automatically added on the ContentLoader - please remove it from the param xml file");
    return true;
  };

  if (!declared("CPU")) {
    ParameterDescriptor d = Internal("CPU");
    ChangeFlags(d, kState | kPreset, kNotModified);
    helper.Add(std::move(d));
  }
  if (!declared("MIDI Channel")) {
    ParameterDescriptor d = Internal("MIDI Channel");
    d.mTextDescription = "Defines the instrument input MIDI channel";
    SetNumberedItems(d, set, "All", 1, 16);
    ChangeFlags(d, kPreset, kState | kPrefFile | kNotModified);
    helper.Add(std::move(d));
  }
  if (!declared("MIDI Assign")) {
    ParameterDescriptor d = Internal("MIDI Assign");
    d.mTextDescription = "Enables the MIDI learn mode";
    SetItems(d, set, {"Off", "On"});
    ChangeFlags(d, kState | kPreset, kNotModified | kIgnoreOnLoad);
    helper.Add(std::move(d));
  }
  if (!declared("ParamIdMidiAssignmentChanged")) {
    ParameterDescriptor d = Internal("ParamIdMidiAssignmentChanged");
    SetData(d, 24);
    ChangeFlags(d, kState | kPreset, kNotModified | kIgnoreOnLoad);
    helper.Add(std::move(d));
  }
  if (!declared("CurrentParamIdSelectedForMidiCCAssignment")) {
    ParameterDescriptor d = Internal("CurrentParamIdSelectedForMidiCCAssignment");
    d.mDefaultValue.SetFloat(-1.f);
    ChangeFlags(d, kState | kPreset, kNotModified | kIgnoreOnLoad);
    helper.Add(std::move(d));
  }

  if (mSonvistaParams) {
    const int32_t none = -1;
    for (const char* base : {"__Mapped__", "__HW_Mapped__"}) {
      for (int i = 0; i < 20; ++i) {
        ParameterDescriptor d = Internal(base + std::to_string(i));
        SetData(d, sizeof(none), &none);
        ChangeFlags(d, 0, kState | kPreset);
        d.mMappingFlags |= MappingFlag::IsMappingParam;
        helper.Add(std::move(d));
      }
    }
  }

  {
    ParameterDescriptor d = Internal("MIDI Controller");
    d.mTextDescription = "Sets the MIDI Controller type for the MIDI mapping";
    d.mHasItemList = true;
    ItemList& list = set.AttachNewItemList(d);
    if (mControllerNames.empty())
      list.mTexts.emplace_back("None");
    else
      list.mTexts = mControllerNames;
    for (std::size_t i = 0; i < list.mTexts.size(); ++i)
      list.mProcessorValues.push_back(static_cast<int32_t>(i));
    ChangeFlags(d, kState | kPreset, kIgnoreOnLoad);
    d.mVstFlags = VstFlag::ReadOnly;
    d.mDefaultValue.SetFloat(0.5f);
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("MidiControllerName");
    SetData(d, 32);
    ChangeFlags(d, kPreset, kState | kNotModified);
    d.mVstFlags = VstFlag::ReadOnly;
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("Hardware Display");
    SetData(d, 1024);
    ChangeFlags(d, kState | kPreset, kNotModified);
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("Preview Mode");
    ChangeFlags(d, kState | kPreset, kNotModified);
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("Hardware TactrumMk2 Filter Display");
    SetNumberedItems(d, set, "Off", 1, 9, "Btn");
    ChangeFlags(d, kState | kPreset | kPrefFile, kNotModified);
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("Hardware TactrumMk2 Filter Mode");
    SetItems(d, set, {"Category", "Preset"});
    ChangeFlags(d, kState | kPreset | kPrefFile, kNotModified);
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("MIDITakeOverMode");
    d.mDisplayName = "Fader Pick-Up Mode";
    SetItems(d, set, {"None", "Hook", "Scale"});
    d.mDefaultValue.SetFloat(1.f);
    ChangeFlags(d, kState | kPreset, kPrefFile | kNotModified);
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("GUI Visible");
    SetItems(d, set, {"Off", "On"});
    ChangeFlags(d, kState | kPreset, kNotModified);
    SendToMainProcessor(d, main);
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("PluginHostType");
    d.mHasItemList = true;
    ItemList& list = set.AttachNewItemList(d);
    for (const std::string_view host : HostInfo::GetHostNames()) {
      list.mProcessorValues.push_back(static_cast<int32_t>(list.mTexts.size()));
      list.mTexts.emplace_back(host);
    }
    ChangeFlags(d, kState | kPreset, kNotModified);
    d.mProcessorParamName = d.mName;
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("PolyLimiter");
    SetNumberedItems(d, set, "None", 1, 512);
    ChangeFlags(d, kState | kPreset, kNotModified);
    SendToMainProcessor(d, main);
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("PolyBudget");
    SetNumberedItems(d, set, "None", 1, 1000);
    ChangeFlags(d, kState | kPreset, kNotModified);
    SendToMainProcessor(d, main);
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("PolyMaxAllowedCPU");
    ChangeFlags(d, kState | kPreset, kNotModified);
    SendToMainProcessor(d, main);
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("HardwareMappingChanged");
    SetItems(d, set, {"Off", "On"});
    ChangeFlags(d, kState | kPrefFile | kNotModified, kPreset);
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("EnableAccessibility");
    SetItems(d, set, {"Off", "On"});
    ChangeFlags(d, kState | kPreset | kPrefFile, kNotModified | kIgnoreOnLoad);
    d.mProcessorParamName = d.mName;
    helper.Add(std::move(d));
  }
  for (const auto& [name, display] : {std::pair{"HardwareReceiveSoftConnect", "Hardware Receive Soft Connect"},
                                      std::pair{"HardwareSendSoftConnect", "Hardware Send Soft Connect"}}) {
    ParameterDescriptor d = Internal(name);
    d.mDisplayName = display;
    SetItems(d, set, {"Off", "On"});
    d.mDefaultValue.SetFloat(1.f);
    ChangeFlags(d, kState | kPreset | kPrefFile, kNotModified | kIgnoreOnLoad);
    d.mVstFlags = VstFlag::ReadOnly;
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("WarnSafetyClip");
    ChangeFlags(d, kState | kPreset, kNotModified);
    helper.Add(std::move(d));
  }
  {
    ParameterDescriptor d = Internal("GlobalInputMidiChannel");
    d.mTextDescription = "Defines the global input MIDI channel";
    SetNumberedItems(d, set, "All", 1, 16);
    ChangeFlags(d, kPreset, kState | kPrefFile | kNotModified);
    helper.Add(std::move(d));
  }
}

bool ContentLoader::CheckNorvaneMandatoryParameterDescriptors() {
  // Only called after a successful reading, which made the set the context's.
  InstrumentParamDesc* set = mContext.mDescriptorSet;
  if (!set)
    return false;
  const auto descriptorOf = [set](std::string_view name) -> ParameterDescriptor* {
    const std::optional<ParamId> id = set->GetParamIdFromName(name);
    return id ? &set->GetDescriptorForNorvaneMandatoryParameter(*id) : nullptr;
  };

  if (ParameterDescriptor* presetLoading = descriptorOf("PresetLoading"))
    MarkMandatory(*presetLoading);
  if (!HasCompleteRun(*set, "KeyboardNote")) {
    CLog::Log(kCategory, LogError,
              "[XML] One parameter KeyboardNote is defined - 128 need to be defined to handle the keyboard gui "
              "automatically");
    return false;
  }
  if (!HasCompleteRun(*set, "NoteColor")) {
    CLog::Log(kCategory, LogError,
              "[XML] One parameter NoteColor is defined - 128 need to be defined to handle the note colours "
              "automatically");
    return false;
  }
  if (!mReadProcessors || HostInfo::IsTestHost())
    return true;
  for (const char* name : {"VST3_CtrlAllSoundsOff", "VST3_CtrlAllNotesOff"}) {
    ParameterDescriptor* descriptor = descriptorOf(name);
    if (!descriptor) {
      CLog::Log(kCategory, LogError, "[XML] Cannot find mandatory parameter ", name);
      return false;
    }
    MarkMandatory(*descriptor);
  }
  return true;
}

} // namespace Norvane::WrapperLib
