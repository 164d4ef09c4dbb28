#pragma once

#include <cstdint>
#include <string>
#include <tsl/robin_map.h>
#include <vector>

namespace Norvane::WrapperLib {

// What a controller action sends; the value is the index of its "type" name.
enum class MidiActionType : int32_t {
  SetValue = 0,
  SetLed = 1,
  SetLedColor = 2,
  Lcd = 3,
  SendCurrentValues = 4,
  Rpn = 5,
  Nrpn = 6,
  SetValueWide = 7,
  SetLedColorString = 8,
  Connect = 9,
  SetProperty = 10,
  SoftConnect = 11,
};

inline constexpr uint32_t kNoMidiParam = 0xFFFFFFFF;

// One action of a controller, as read from its description file.
struct MidiControllerAction {
  MidiActionType mType = MidiActionType::SetValue;
  uint32_t mVersion = 0;
  uint32_t mParamId = kNoMidiParam;
  int32_t mControl = -1;
  int32_t mSubCommandId = -1;
  int32_t mItemId = -1;
  std::vector<int32_t> mItems; // 0 stands for "all items off"
  std::vector<std::string> mValues;
  int32_t mOnValue = -1;
  int32_t mDiscreteCount = 0;
  bool mTransmitFromCC = false;
  bool mTransmitFromRPN = false;
  bool mTransmitFromOther = true;
  int64_t mLastReceivedTime = 0; // steady-clock nanoseconds
  bool mOnlyIfChanged = false;
  bool mAsync = false;
  uint8_t mIndex = 0;
  bool mUseMultipleItems = false;
};

// Display and browsing flags of a controller (MidiControllerDesc::mFlags).
namespace MidiControllerFlag {
inline constexpr uint32_t DisplayValues = 0x1;
inline constexpr uint32_t CanSelectFilteringMode = 0x2;
inline constexpr uint32_t FixBrowsingParams = 0x4;
inline constexpr uint32_t LockInCategory = 0x8;
inline constexpr uint32_t AddBackButtonInCategory = 0x10;
inline constexpr uint32_t SelectFirstPresetOnCategoryChange = 0x20;
inline constexpr uint32_t DontDisplayLikeAnimation = 0x40;
inline constexpr uint32_t IncludeAllTypeSubtype = 0x80;
inline constexpr uint32_t IncludeAllTypeSubtypeOnlyOnController = 0x100;
inline constexpr uint32_t SingleInstanceLink = 0x200;
} // namespace MidiControllerFlag

// One hardware controller of the description files.
struct MidiControllerDesc {
  std::string mName;
  std::vector<std::string> mOutputNames;
  std::vector<std::string> mInputNames; // paired with mOutputNames, same count
  tsl::robin_map<uint32_t, MidiControllerAction> mParamActions;
  tsl::robin_map<int32_t, MidiControllerAction> mControlActions;
  std::vector<MidiControllerAction> mInitActions;
  std::vector<MidiControllerAction> mOnCloseActions;
  bool mOpenOutput = true;
  bool mSynth = false;
  int32_t mMidiForward = 0; // 0 none, 1 all, 2 per part
  bool mSubstr = false;
  int32_t mPatchIdSetValues = 0;
  int32_t mPatchIdGlobal = 0;
  uint32_t mFlags = 0;
  bool mSleepBetweenMessages = true;
};

// The standalone host's MIDI settings from the main description file.
struct StandaloneMidiSettings {
  bool mOpenAllInputs = false;
  bool mOpenAllOutputs = false;
  bool mEnableMidiOutput = false;
  std::vector<std::string> mMidiInputs;
  std::vector<std::string> mMidiOutputs;
  std::vector<std::string> mExcludedMidiInputs;
  std::vector<std::string> mExcludedMidiOutputs;
};

} // namespace Norvane::WrapperLib
