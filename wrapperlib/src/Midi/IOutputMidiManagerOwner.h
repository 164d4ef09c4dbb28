#pragma once

#include <cstdint>
#include <string>

namespace Norvane::WrapperLib {

class IParamManager;

// What the MIDI output manager asks of the plug-in controller that owns it.
class IOutputMidiManagerOwner {
public:
  virtual ~IOutputMidiManagerOwner() = default;

  // The port library's state (0 or 1), on whatever thread the library reports it.
  virtual void SetHardwareConnectionState(int32_t state) = 0;
  // Queues the preset browser's missing-files notice on the controller's deferred tasks.
  virtual void PostMissingFilesNotice() = 0;
  // The controller's parameters; null while it has none.
  virtual IParamManager* GetParamManager() = 0;
  // The stored "MidiController" string value: the last selected controller, empty when none.
  virtual std::string GetMidiControllerSetting() = 0;
};

} // namespace Norvane::WrapperLib
