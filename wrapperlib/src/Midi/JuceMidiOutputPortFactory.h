#pragma once

#include "wrapperlib/src/Midi/IMidiOutputPort.h"

namespace juce {
class MidiOutput;
}

namespace Norvane::WrapperLib {

// Ports over JUCE's MIDI outputs: the fallback when the single-output library is not available.
class JuceMidiOutputPortFactory : public IMidiOutputPortFactory {
public:
  std::unique_ptr<IMidiOutputPort> CreatePortByName(const std::string& name) override;
  std::unique_ptr<IMidiOutputPort> CreatePortByIndex(int32_t index) override;
  std::string GetOpenErrorMessage(const std::string& deviceName) override;
};

class JuceMidiOutputPort : public IMidiOutputPort {
public:
  explicit JuceMidiOutputPort(std::unique_ptr<juce::MidiOutput> output);
  ~JuceMidiOutputPort() override;

  bool LockPort() override;
  bool UnlockPort() override;
  bool SendDataNow(const juce::MidiMessage& message) override;
  bool SendPacketList(const juce::MidiBuffer& buffer) override;
  bool SendSoftDisconnect() override;
  bool CanSpeak() override;
  int32_t GetLockState() override;

private:
  std::unique_ptr<juce::MidiOutput> mOutput;
};

} // namespace Norvane::WrapperLib
