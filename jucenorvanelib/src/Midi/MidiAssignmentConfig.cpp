#include "jucenorvanelib/src/Midi/MidiAssignmentConfig.h"

#include "basictools/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Norvane::JuceNorvaneLib {
namespace {

// Splits a signed map key (number + channel * width) back into its number and channel; keys of
// entries read with channel -1 are negative.
std::pair<int, int> SplitKey(uint32_t key, int width) {
  const int64_t signedKey = static_cast<int32_t>(key);
  const int64_t channel = signedKey >= 0 ? signedKey / width : -((-signedKey + width - 1) / width);
  return {static_cast<int>(signedKey - channel * width), static_cast<int>(channel)};
}

uint32_t RefKey(const MidiControllerRef& ref) {
  const int width = ref.mKind == kMidiControllerCC ? kNbControllersPerChannel : kNbRPNNumbers;
  return static_cast<uint32_t>(ref.mNumber + ref.mChannel * width);
}

} // namespace

int EncodeRange(float value, int steps) {
  const long encoded = std::lround(static_cast<double>(value) * steps);
  return static_cast<int>(std::clamp<long>(encoded, 0, steps));
}

MidiAssignmentConfig::MidiAssignmentConfig() = default;

int MidiAssignmentConfig::GetControllerIndex(int inMidiCC, int channel) {
  CLog::Assert(inMidiCC < MidiAssignmentConfig::kNbControllersPerChannel,
               "inMidiCC < MidiAssignmentConfig::kNbControllersPerChannel", __FILE__, __LINE__, "out of range CC");
  CLog::Assert(channel < MidiAssignmentConfig::kNbChannels, "channel < MidiAssignmentConfig::kNbChannels", __FILE__,
               __LINE__, "out of range channel");
  const int result = inMidiCC + channel * MidiAssignmentConfig::kNbControllersPerChannel;
  CLog::Assert(result >= 0 && result < MidiAssignmentConfig::kNbAssignableControllers,
               "result >= 0 && result<MidiAssignmentConfig::kNbAssignableControllers", __FILE__, __LINE__,
               "out of range controller index");
  return result;
}

void MidiAssignmentConfig::SetName(const std::string& name, bool factory) {
  const std::size_t length = std::min(name.size(), kNameSize - 1);
  std::memcpy(mName, name.data(), length);
  mName[length] = '\0';
  mFactory = factory;
}

// ---------------------------------------------------------------------------------------------
// Entries

const MidiCCAssignment* MidiAssignmentConfig::FindCC(int cc, int channel) const {
  auto it = mCCAssignments.find(static_cast<uint32_t>(GetControllerIndex(cc, channel)));
  return it == mCCAssignments.end() ? nullptr : &it->second;
}

MidiCCAssignment* MidiAssignmentConfig::FindCC(int cc, int channel) {
  return const_cast<MidiCCAssignment*>(std::as_const(*this).FindCC(cc, channel));
}

const MidiRPNAssignment* MidiAssignmentConfig::FindRPN(int number, int channel, bool nrpn) const {
  const RPNMap& map = RPNs(nrpn);
  auto it = map.find(RPNKey(number, channel));
  return it == map.end() ? nullptr : &it->second;
}

MidiRPNAssignment* MidiAssignmentConfig::FindRPN(int number, int channel, bool nrpn) {
  return const_cast<MidiRPNAssignment*>(std::as_const(*this).FindRPN(number, channel, nrpn));
}

bool MidiAssignmentConfig::IsRefNonExclusive(const MidiControllerRef& ref) const {
  if (ref.mKind == kMidiControllerCC) {
    auto it = mCCAssignments.find(RefKey(ref));
    return it != mCCAssignments.end() && it->second.mNonExclusive;
  }
  const RPNMap& map = RPNs(ref.mKind == kMidiControllerNRPN);
  auto it = map.find(RefKey(ref));
  return it != map.end() && it->second.mNonExclusive;
}

void MidiAssignmentConfig::EraseIndexEntry(int paramId, int kind, uint32_t key) {
  auto [first, last] = mParamIndex.equal_range(paramId);
  for (auto it = first; it != last; ++it) {
    if (it->second.mKind == kind && RefKey(it->second) == key) {
      mParamIndex.erase(it);
      return;
    }
  }
}

void MidiAssignmentConfig::RemoveRef(const MidiControllerRef& ref) {
  if (ref.mKind == kMidiControllerCC)
    RemoveCCAssignment(ref.mNumber, ref.mChannel);
  else
    RemoveRPNAssignment(ref.mNumber, ref.mChannel, ref.mKind == kMidiControllerNRPN);
}

void MidiAssignmentConfig::AddCCAssignment(int cc, int channel, int paramId, bool ignore, bool onlyIfChanged) {
  RemoveCCAssignment(cc, channel);
  const MidiControllerRef ref{cc, channel, kMidiControllerCC};
  ReleaseOtherAssignments(paramId, ref);
  const uint32_t key = static_cast<uint32_t>(GetControllerIndex(cc, channel));
  MidiCCAssignment& entry = mCCAssignments[key];
  // An ignored entry survives the removal with its parameter: drop that reference so that the
  // index keeps one entry per assigned controller.
  if (entry.mParamId != -1)
    EraseIndexEntry(entry.mParamId, kMidiControllerCC, key);
  if (paramId != -1)
    mParamIndex.emplace(paramId, ref);
  entry.mParamId = paramId;
  entry.mRelative = 0;
  entry.mMin = 0;
  entry.mMax = 127;
  entry.mOnlyIfChanged = onlyIfChanged;
  entry.mIgnore = ignore;
}

void MidiAssignmentConfig::RemoveCCAssignment(int cc, int channel) {
  const uint32_t key = static_cast<uint32_t>(GetControllerIndex(cc, channel));
  auto it = mCCAssignments.find(key);
  if (it == mCCAssignments.end() || it->second.mIgnore)
    return;
  const int paramId = it->second.mParamId;
  if (it->second.mEditable || it->second.mNonExclusive)
    it->second.mParamId = -1;
  else
    mCCAssignments.erase(it);
  EraseIndexEntry(paramId, kMidiControllerCC, key);
}

void MidiAssignmentConfig::AddRPNAssignment(int number, int channel, int paramId, bool sendByAction, bool nrpn) {
  RemoveRPNAssignment(number, channel, nrpn);
  const MidiControllerRef ref{number, channel, nrpn ? kMidiControllerNRPN : kMidiControllerRPN};
  ReleaseOtherAssignments(paramId, ref);
  const uint32_t key = RPNKey(number, channel);
  MidiRPNAssignment& entry = RPNs(nrpn)[key];
  if (entry.mParamId != -1)
    EraseIndexEntry(entry.mParamId, ref.mKind, key);
  if (paramId != -1)
    mParamIndex.emplace(paramId, ref);
  entry.mParamId = paramId;
  entry.mSendByAction = sendByAction;
}

void MidiAssignmentConfig::RemoveRPNAssignment(int number, int channel, bool nrpn) {
  RPNMap& map = RPNs(nrpn);
  const uint32_t key = RPNKey(number, channel);
  auto it = map.find(key);
  if (it == map.end())
    return;
  const int paramId = it->second.mParamId;
  if (it->second.mEditable || it->second.mNonExclusive)
    it->second.mParamId = -1;
  else
    map.erase(it);
  EraseIndexEntry(paramId, nrpn ? kMidiControllerNRPN : kMidiControllerRPN, key);
}

void MidiAssignmentConfig::ReleaseOtherAssignments(int paramId, const MidiControllerRef& newRef) {
  if (IsRefNonExclusive(newRef))
    return;
  std::vector<MidiControllerRef> released;
  auto [first, last] = mParamIndex.equal_range(paramId);
  for (auto it = first; it != last;) {
    if (!IsRefNonExclusive(it->second)) {
      released.push_back(it->second);
      it = mParamIndex.erase(it);
    } else {
      ++it;
    }
  }
  for (const MidiControllerRef& ref : released)
    RemoveRef(ref);
}

void MidiAssignmentConfig::UpdateFrom(const MidiAssignmentConfig& source) {
  auto reindex = [this](int oldParam, int newParam, const MidiControllerRef& ref) {
    if (oldParam == newParam)
      return;
    if (oldParam != -1)
      EraseIndexEntry(oldParam, ref.mKind, RefKey(ref));
    if (newParam != -1)
      mParamIndex.emplace(newParam, ref);
  };

  for (auto& [key, entry] : mCCAssignments) {
    if (!entry.mEditable)
      continue;
    const auto [cc, channel] = SplitKey(key, kNbControllersPerChannel);
    auto found = source.mCCAssignments.find(key);
    const MidiCCAssignment* from = found == source.mCCAssignments.end() ? nullptr : &found->second;
    const int oldParam = entry.mParamId;
    entry.mParamId = from ? from->mParamId : -1;
    entry.mMin = from ? from->mMin : 0;
    entry.mMax = from ? from->mMax : 127;
    entry.mRelative = from ? from->mRelative : 0;
    entry.mIgnore = from ? from->mIgnore : false;
    reindex(oldParam, entry.mParamId, {cc, channel, kMidiControllerCC});
  }

  for (const bool nrpn : {true, false}) {
    const RPNMap& sourceMap = source.RPNs(nrpn);
    for (auto& [key, entry] : RPNs(nrpn)) {
      if (!entry.mEditable)
        continue;
      auto found = sourceMap.find(key);
      if (found == sourceMap.end())
        continue;
      const auto [number, channel] = SplitKey(key, kNbRPNNumbers);
      const int oldParam = entry.mParamId;
      entry.mParamId = found->second.mParamId;
      entry.mMin = found->second.mMin;
      entry.mMax = found->second.mMax;
      reindex(oldParam, entry.mParamId, {number, channel, nrpn ? kMidiControllerNRPN : kMidiControllerRPN});
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Queries and setters

MidiAssignmentInfo MidiAssignmentConfig::GetAssignmentInfo(int cc, int channel) const {
  MidiAssignmentInfo info;
  if (const MidiCCAssignment* entry = FindCC(cc, channel)) {
    info.mParamId = entry->mParamId;
    info.mAssigned = true;
    info.mMin = entry->mMin / 127.0f;
    info.mMax = entry->mMax / 127.0f;
    info.mTakeoverMode = entry->mTakeoverMode;
    info.mRelative = entry->mRelative != 0;
    info.mIgnore = entry->mIgnore;
    info.mOnlyIfChanged = entry->mOnlyIfChanged;
  }
  return info;
}

int MidiAssignmentConfig::GetParamId(int cc, int channel) const {
  const MidiCCAssignment* entry = FindCC(cc, channel);
  return entry ? entry->mParamId : -1;
}

float MidiAssignmentConfig::GetMin(int cc, int channel) const {
  const MidiCCAssignment* entry = FindCC(cc, channel);
  return entry ? entry->mMin / 127.0f : 0.0f;
}

float MidiAssignmentConfig::GetMax(int cc, int channel) const {
  const MidiCCAssignment* entry = FindCC(cc, channel);
  return entry ? entry->mMax / 127.0f : 1.0f;
}

bool MidiAssignmentConfig::IsRelative(int cc, int channel) const {
  const MidiCCAssignment* entry = FindCC(cc, channel);
  return entry && entry->mRelative != 0;
}

bool MidiAssignmentConfig::IsEditable(int cc, int channel) const {
  const MidiCCAssignment* entry = FindCC(cc, channel);
  return entry && entry->mEditable;
}

bool MidiAssignmentConfig::IsNonExclusive(int cc, int channel) const {
  const MidiCCAssignment* entry = FindCC(cc, channel);
  return entry && entry->mNonExclusive;
}

int MidiAssignmentConfig::GetTakeoverMode(int cc, int channel) const {
  const MidiCCAssignment* entry = FindCC(cc, channel);
  return entry ? entry->mTakeoverMode : kTakeoverNone;
}

bool MidiAssignmentConfig::HasCCEntry(int cc, int channel) const { return FindCC(cc, channel) != nullptr; }

void MidiAssignmentConfig::SetMinMax(int cc, int channel, float min, float max) {
  if (MidiCCAssignment* entry = FindCC(cc, channel)) {
    entry->mMin = static_cast<uint8_t>(EncodeRange(min, 127));
    entry->mMax = static_cast<uint8_t>(EncodeRange(max, 127));
  }
}

void MidiAssignmentConfig::SetRelative(int cc, int channel, bool relative) {
  if (MidiCCAssignment* entry = FindCC(cc, channel))
    entry->mRelative = relative ? 1 : 0;
}

void MidiAssignmentConfig::SetTakeoverMode(int cc, int channel, int mode) {
  if (MidiCCAssignment* entry = FindCC(cc, channel))
    entry->mTakeoverMode = mode;
}

void MidiAssignmentConfig::SetEditable(int cc, int channel, bool editable) {
  if (MidiCCAssignment* entry = FindCC(cc, channel))
    entry->mEditable = editable;
}

void MidiAssignmentConfig::SetNonExclusive(int cc, int channel, bool nonExclusive) {
  if (MidiCCAssignment* entry = FindCC(cc, channel))
    entry->mNonExclusive = nonExclusive;
}

void MidiAssignmentConfig::SetRPNMinMax(int number, int channel, float min, float max, bool nrpn) {
  if (MidiRPNAssignment* entry = FindRPN(number, channel, nrpn)) {
    entry->mMin = static_cast<uint16_t>(EncodeRange(min, 16383));
    entry->mMax = static_cast<uint16_t>(EncodeRange(max, 16383));
  }
}

float MidiAssignmentConfig::GetRPNMin(int number, int channel, bool nrpn) const {
  const MidiRPNAssignment* entry = FindRPN(number, channel, nrpn);
  return entry ? entry->mMin / 16383.0f : 0.0f;
}

float MidiAssignmentConfig::GetRPNMax(int number, int channel, bool nrpn) const {
  const MidiRPNAssignment* entry = FindRPN(number, channel, nrpn);
  return entry ? entry->mMax / 16383.0f : 1.0f;
}

bool MidiAssignmentConfig::IsRPNEditable(int number, int channel, bool nrpn) const {
  const MidiRPNAssignment* entry = FindRPN(number, channel, nrpn);
  return entry && entry->mEditable;
}

bool MidiAssignmentConfig::IsRPNNonExclusive(int number, int channel, bool nrpn) const {
  const MidiRPNAssignment* entry = FindRPN(number, channel, nrpn);
  return entry && entry->mNonExclusive;
}

bool MidiAssignmentConfig::IsRPNSendByAction(int number, int channel, bool nrpn) const {
  const MidiRPNAssignment* entry = FindRPN(number, channel, nrpn);
  return entry && entry->mSendByAction;
}

void MidiAssignmentConfig::SetRPNEditable(int number, int channel, bool editable, bool nrpn) {
  if (MidiRPNAssignment* entry = FindRPN(number, channel, nrpn))
    entry->mEditable = editable;
}

void MidiAssignmentConfig::SetRPNNonExclusive(int number, int channel, bool nonExclusive, bool nrpn) {
  if (MidiRPNAssignment* entry = FindRPN(number, channel, nrpn))
    entry->mNonExclusive = nonExclusive;
}

bool MidiAssignmentConfig::FindRPNParamId(int number, int channel, int& out) const {
  const MidiRPNAssignment* entry = FindRPN(number, channel, false);
  if (!entry)
    return false;
  out = entry->mParamId;
  return true;
}

bool MidiAssignmentConfig::FindNRPNParamId(int number, int channel, int& out) const {
  const MidiRPNAssignment* entry = FindRPN(number, channel, true);
  if (!entry)
    return false;
  out = entry->mParamId;
  return true;
}

std::vector<std::pair<int, int>> MidiAssignmentConfig::GetCCAssignmentsForParam(int paramId,
                                                                                bool nonExclusiveOnly) const {
  std::vector<std::pair<int, int>> result;
  auto [first, last] = mParamIndex.equal_range(paramId);
  for (auto it = first; it != last; ++it) {
    if (it->second.mKind != kMidiControllerCC)
      continue;
    if (nonExclusiveOnly && !IsRefNonExclusive(it->second))
      continue;
    result.emplace_back(it->second.mNumber, it->second.mChannel);
  }
  return result;
}

} // namespace Norvane::JuceNorvaneLib
