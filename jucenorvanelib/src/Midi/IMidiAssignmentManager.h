#pragma once

#include "jucenorvanelib/src/Midi/MidiConfigManager.h"

#include <string>

namespace Norvane::JuceNorvaneLib {

// The operations of the MIDI assignment that only the plug-in controller can answer, over its
// reserved parameters.
class IMidiAssignmentManager : public MidiConfigManager {
public:
  ~IMidiAssignmentManager() override = default;

  virtual bool IsAftertouchCC(int cc) = 0;
  virtual bool IsPitchBendCC(int cc) = 0;
  virtual bool IsControllerGridSupported(int channels, int controllersPerChannel) = 0;
  virtual bool GetMidiMappingFlag() = 0;
  virtual void SetMidiAssignMode(bool assignMode) = 0;
  // The parameter selected for learning, -1 when none.
  virtual int GetParamIdSelectedForMidiAssignment() = 0;
  virtual void SetParamIdSelectedForMidiAssignment(int paramId, bool fallback) = 0;
  virtual int GetMidiAssignParamId() = 0;
  virtual int GetMidiAssignmentChangedParamId() = 0;
  virtual std::string GetParamName(int paramId) = 0;
};

} // namespace Norvane::JuceNorvaneLib
