#pragma once

#include "basictools/CSingleton.h"
#include "jucenorvanelib/src/Midi/IMidiAssignmentManager.h"

namespace Norvane::JuceNorvaneLib {

// The process-wide manager of a user interface that runs without the plug-in controller: the
// controller's own operations answer constants.
class BasicMidiAssignmentManager : public IMidiAssignmentManager, public CSingleton<BasicMidiAssignmentManager> {
  friend class CSingleton<BasicMidiAssignmentManager>;

public:
  bool IsAftertouchCC(int) override { return false; }
  bool IsPitchBendCC(int) override { return false; }
  bool IsControllerGridSupported(int, int) override { return true; }
  bool GetMidiMappingFlag() override { return false; }
  void SetMidiAssignMode(bool) override {}
  int GetParamIdSelectedForMidiAssignment() override { return -1; }
  void SetParamIdSelectedForMidiAssignment(int, bool) override {}
  int GetMidiAssignParamId() override { return -1; }
  int GetMidiAssignmentChangedParamId() override { return -1; }
  std::string GetParamName(int) override { return {}; }

private:
  BasicMidiAssignmentManager() = default;
  ~BasicMidiAssignmentManager() override = default;
};

} // namespace Norvane::JuceNorvaneLib
