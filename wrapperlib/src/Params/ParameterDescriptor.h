#pragma once

#include "basictools/ParamValue.h"
#include "basictools/Version.h"
#include "basictools/math/mapping/ParamMappingInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

class ItemList;

// Persistence, loading and history flags (ParameterDescriptor::mFlags).
namespace ParamFlag {
inline constexpr uint32_t SavedInState = 0x1;
inline constexpr uint32_t SavedInPreset = 0x2;
inline constexpr uint32_t SavedInPrefFile = 0x4;
inline constexpr uint32_t NotSetModified = 0x8;
inline constexpr uint32_t IgnoreOnLoad = 0x10;
inline constexpr uint32_t IsAudioSampleObject = 0x40;
inline constexpr uint32_t IsAudioSamplePath = 0x80;
inline constexpr uint32_t ResetOnLoad = 0x100;
inline constexpr uint32_t VariableSize = 0x200;
inline constexpr uint32_t OptimizeSave = 0x400;
inline constexpr uint32_t OptimizeLoad = 0x800;
inline constexpr uint32_t HideOnMono = 0x1000;
inline constexpr uint32_t HistoryIgnoreFromUI = 0x2000;
inline constexpr uint32_t HistoryIgnoreFromProcessor = 0x4000;
inline constexpr uint32_t SavedInPresetIfUserChangeMacro = 0x8000;
inline constexpr uint32_t MidiAssignable = 0x10000;
inline constexpr uint32_t RealTimeMidi = 0x20000;
inline constexpr uint32_t ParamTransferTarget = 0x40000;
inline constexpr uint32_t Default = SavedInState | SavedInPreset | MidiAssignable;
} // namespace ParamFlag

// Macro and hardware-mapping roles (ParameterDescriptor::mMappingFlags).
namespace MappingFlag {
inline constexpr uint32_t Mappable = 0x1;
inline constexpr uint32_t MapAssignable = 0x2;
inline constexpr uint32_t IsMappingParam = 0x4;
inline constexpr uint32_t IsMappingAmount = 0x8;
inline constexpr uint32_t IsMappingAmountEnv = 0x10;
inline constexpr uint32_t IsMappingBaseValue = 0x20;
inline constexpr uint32_t IsMappingTotalValue = 0x40;
inline constexpr uint32_t IsMappingMinValue = 0x80;
inline constexpr uint32_t IsMappingMaxValue = 0x100;
inline constexpr uint32_t IsMacroName = 0x200;
} // namespace MappingFlag

// Host flags (ParameterDescriptor::mVstFlags): the VST3 parameter flags plus two marks of our own.
namespace VstFlag {
inline constexpr uint32_t None = 0x0;
inline constexpr uint32_t CanAutomate = 0x1;
inline constexpr uint32_t ReadOnly = 0x2;
inline constexpr uint32_t ProgramChange = 0x8000;
inline constexpr uint32_t Bypass = 0x10000;
inline constexpr uint32_t MidiCCHelper = 0x400;
inline constexpr uint32_t MeterValue = 0x800;
} // namespace VstFlag

// Which processor receives a parameter's value (ParameterDescriptor::mProcessorTarget).
namespace ProcessorTarget {
inline constexpr uint32_t MainProcessor = 0;
inline constexpr uint32_t PreProcessorOnly = 1;
inline constexpr uint32_t SharedByPreAndProcessor = 2;
inline constexpr uint32_t NotTransmitted = 3;
} // namespace ProcessorTarget

// The item list and value mapping that presets saved by an older version used.
struct VersionedMapping {
  Version mVersion;
  const ItemList* mItemList = nullptr; // owned by the descriptor set
  MappingTools::ParamMappingInfo mMapping;
};

// Everything the plug-in knows about one parameter. Filled while the processor description is
// read, then read-only apart from the processor binding fields.
struct ParameterDescriptor {
  ParameterDescriptor();

  // The item texts, or the shared empty list: never null.
  const std::vector<std::string>& GetItemList() const;
  // The processor values of the items, or the shared empty list.
  const std::vector<int32_t>& GetItemValues() const;
  uint32_t GetItemCount() const;

  std::string mMidiPrefixName;
  uint32_t mMappingFlags = 0;
  std::string mMappingParamName;
  uint64_t mMappingCount = 1;
  int32_t mMappedSlot = -1;
  int32_t mMappingIndex = -1;
  std::string mMappableParamName;
  int32_t mReverseLinkMasterId = -1;
  bool mHasItemList = false;
  bool mIsMidiControllerParam = false;
  // Carries an instrument's MIDI channel.
  bool mIsMidiChannelParam = false;
  float mRpnScaleFactor = 1.f;
  ItemList* mItemList = nullptr; // owned by the descriptor set
  std::vector<VersionedMapping> mVersionedMappings;
  ParamValue mDefaultValue;
  bool mResetable = false;
  float mResetValue = 0.5f;
  uint32_t mVstFlags = VstFlag::CanAutomate;
  std::string mName;
  std::string mDisplayName;
  std::string mShortDisplayName;
  std::string mUnit;
  std::string mTextDescription;
  std::string mParentGroupName;
  std::string mGroupName;
  MappingTools::ParamMappingInfo mMapping;
  int32_t mSingleId = -1;
  uint32_t mFlags = ParamFlag::Default;
  bool mEngineListener = false;
  bool mCanLoseMessageFromProcessor = false;
  bool mHasStream = false;
  int32_t mStream = -1;
  int32_t mProcessorInstance = -1;
  std::string mProcessorParamName;
  int32_t mProcessorParamIndex = -1;
  std::optional<int32_t> mPreProcessorParamIndex;
  uint32_t mProcessorTarget = ProcessorTarget::MainProcessor;
  bool mSendToPreProcessorDuringTransition = false;
  bool mTriggerTransition = false;
  bool mUpdatePresetChangeFromEngine = false;
  // The child of a multi-child instrument the parameter belongs to.
  int32_t mChildIndex = 0;
};

// Handed out for descriptors without an item list.
extern const std::vector<std::string> EmptyItemList;
extern const std::vector<int32_t> EmptyItemValues;

} // namespace Norvane::WrapperLib
