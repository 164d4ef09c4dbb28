#pragma once

#include "jucenorvanelib/src/Midi/MidiAssignmentTypes.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// One named MIDI configuration: controllers (CC, RPN, NRPN) bound to parameters, with an index
// from each parameter to every controller bound to it.
class MidiAssignmentConfig {
public:
  static constexpr int kNbControllersPerChannel = JuceNorvaneLib::kNbControllersPerChannel;
  static constexpr int kNbChannels = JuceNorvaneLib::kNbChannels;
  static constexpr int kNbAssignableControllers = JuceNorvaneLib::kNbAssignableControllers;
  static constexpr std::size_t kNameSize = 128;

  using CCMap = std::unordered_map<uint32_t, MidiCCAssignment>;
  using RPNMap = std::unordered_map<uint32_t, MidiRPNAssignment>;
  using ParamIndex = std::unordered_multimap<int32_t, MidiControllerRef>;

  MidiAssignmentConfig();

  // controller + channel * 130; out-of-range arguments fail the assertion (the index is still
  // returned, and no table entry is ever made for it).
  static int GetControllerIndex(int inMidiCC, int channel);

  std::string GetName() const { return mName; }
  void SetName(const std::string& name, bool factory);
  void SetName(const std::string& name) { SetName(name, mFactory); }

  void AddCCAssignment(int cc, int channel, int paramId, bool ignore, bool onlyIfChanged);
  void RemoveCCAssignment(int cc, int channel);
  void AddRPNAssignment(int number, int channel, int paramId, bool sendByAction, bool nrpn);
  void RemoveRPNAssignment(int number, int channel, bool nrpn);
  void ReleaseOtherAssignments(int paramId, const MidiControllerRef& newRef);
  // Takes the assignments of the source's entries into this configuration's editable entries.
  void UpdateFrom(const MidiAssignmentConfig& source);

  MidiAssignmentInfo GetAssignmentInfo(int cc, int channel) const;
  int GetParamId(int cc, int channel) const;
  float GetMin(int cc, int channel) const;
  float GetMax(int cc, int channel) const;
  bool IsRelative(int cc, int channel) const;
  bool IsEditable(int cc, int channel) const;
  bool IsNonExclusive(int cc, int channel) const;
  int GetTakeoverMode(int cc, int channel) const;
  bool HasCCEntry(int cc, int channel) const;

  void SetMinMax(int cc, int channel, float min, float max);
  void SetRelative(int cc, int channel, bool relative);
  void SetTakeoverMode(int cc, int channel, int mode);
  void SetEditable(int cc, int channel, bool editable);
  void SetNonExclusive(int cc, int channel, bool nonExclusive);

  void SetRPNMinMax(int number, int channel, float min, float max, bool nrpn);
  float GetRPNMin(int number, int channel, bool nrpn) const;
  float GetRPNMax(int number, int channel, bool nrpn) const;
  bool IsRPNEditable(int number, int channel, bool nrpn) const;
  bool IsRPNNonExclusive(int number, int channel, bool nrpn) const;
  bool IsRPNSendByAction(int number, int channel, bool nrpn) const;
  void SetRPNEditable(int number, int channel, bool editable, bool nrpn);
  void SetRPNNonExclusive(int number, int channel, bool nonExclusive, bool nrpn);
  bool FindRPNParamId(int number, int channel, int& out) const;
  bool FindNRPNParamId(int number, int channel, int& out) const;

  // The CC controllers (number, channel) of the parameter, in index order.
  std::vector<std::pair<int, int>> GetCCAssignmentsForParam(int paramId, bool nonExclusiveOnly) const;

  char mName[kNameSize] = {};
  CCMap mCCAssignments;
  RPNMap mRPNAssignments;
  RPNMap mNRPNAssignments;
  ParamIndex mParamIndex;
  bool mModified = false;
  bool mReadOnly = true;
  bool mFactory = false;

private:
  static uint32_t RPNKey(int number, int channel) {
    return static_cast<uint32_t>(number + channel * kNbRPNNumbers);
  }
  RPNMap& RPNs(bool nrpn) { return nrpn ? mNRPNAssignments : mRPNAssignments; }
  const RPNMap& RPNs(bool nrpn) const { return nrpn ? mNRPNAssignments : mRPNAssignments; }
  const MidiCCAssignment* FindCC(int cc, int channel) const;
  MidiCCAssignment* FindCC(int cc, int channel);
  const MidiRPNAssignment* FindRPN(int number, int channel, bool nrpn) const;
  MidiRPNAssignment* FindRPN(int number, int channel, bool nrpn);
  bool IsRefNonExclusive(const MidiControllerRef& ref) const;
  void EraseIndexEntry(int paramId, int kind, uint32_t key);
  void RemoveRef(const MidiControllerRef& ref);
};

} // namespace Norvane::JuceNorvaneLib
