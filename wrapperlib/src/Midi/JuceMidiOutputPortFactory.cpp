#include "wrapperlib/src/Midi/JuceMidiOutputPortFactory.h"

#include "basictools/Log.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace Norvane::WrapperLib {
namespace {

std::unique_ptr<IMidiOutputPort> OpenById(const juce::String& identifier) {
  auto output = juce::MidiOutput::openDevice(identifier);
  if (output == nullptr) {
    CLog::Log("midi", LogError, "Couldn't open port");
    return nullptr;
  }
  return std::make_unique<JuceMidiOutputPort>(std::move(output));
}

} // namespace

std::unique_ptr<IMidiOutputPort> JuceMidiOutputPortFactory::CreatePortByName(const std::string& name) {
  return OpenById(juce::String::fromUTF8(name.c_str()));
}

std::unique_ptr<IMidiOutputPort> JuceMidiOutputPortFactory::CreatePortByIndex(int32_t index) {
  const auto devices = juce::MidiOutput::getAvailableDevices();
  const juce::MidiDeviceInfo device = index >= 0 && index < devices.size() ? devices[index] : juce::MidiDeviceInfo();
  return OpenById(device.identifier);
}

std::string JuceMidiOutputPortFactory::GetOpenErrorMessage(const std::string& deviceName) {
  return "Couldn't open port " + deviceName + ".";
}

JuceMidiOutputPort::JuceMidiOutputPort(std::unique_ptr<juce::MidiOutput> output) : mOutput(std::move(output)) {}

JuceMidiOutputPort::~JuceMidiOutputPort() = default;

bool JuceMidiOutputPort::LockPort() { return mOutput != nullptr; }
bool JuceMidiOutputPort::UnlockPort() { return mOutput != nullptr; }
bool JuceMidiOutputPort::SendSoftDisconnect() { return mOutput != nullptr; }
bool JuceMidiOutputPort::CanSpeak() { return mOutput != nullptr; }
int32_t JuceMidiOutputPort::GetLockState() { return 0; }

bool JuceMidiOutputPort::SendDataNow(const juce::MidiMessage& message) {
  if (mOutput == nullptr)
    return false;
  mOutput->sendMessageNow(message);
  return true;
}

bool JuceMidiOutputPort::SendPacketList(const juce::MidiBuffer& buffer) {
  if (mOutput == nullptr)
    return false;
  for (const auto event : buffer)
    mOutput->sendMessageNow(juce::MidiMessage(event.data, event.numBytes, static_cast<double>(event.samplePosition)));
  return true;
}

} // namespace Norvane::WrapperLib
