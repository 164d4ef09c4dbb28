#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace juce {
class MidiMessage;
class MidiBuffer;
} // namespace juce

namespace Norvane::WrapperLib {

// One open MIDI output port of a hardware controller. Ports take no lock: their owner
// serialises the calls.
class IMidiOutputPort {
public:
  virtual bool LockPort() = 0;
  virtual bool UnlockPort() = 0;
  virtual bool SendDataNow(const juce::MidiMessage& message) = 0;
  virtual bool SendPacketList(const juce::MidiBuffer& buffer) = 0;
  virtual bool SendSoftDisconnect() = 0;
  virtual bool CanSpeak() = 0;
  virtual int32_t GetLockState() = 0;
  virtual ~IMidiOutputPort() = default;

  // Logs the bytes at debug level in "midi" when that is enabled, then sends.
  bool SendMidiMessage(const juce::MidiMessage& message);
};

// Opens output ports of one back end.
class IMidiOutputPortFactory {
public:
  virtual std::unique_ptr<IMidiOutputPort> CreatePortByName(const std::string& name) = 0;
  virtual std::unique_ptr<IMidiOutputPort> CreatePortByIndex(int32_t index) = 0;
  virtual std::string GetOpenErrorMessage(const std::string& deviceName) = 0;
  virtual ~IMidiOutputPortFactory() = default;
};

} // namespace Norvane::WrapperLib
