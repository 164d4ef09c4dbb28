#include "wrapperlib/src/Midi/LumiportPortFactory.h"

#include "basictools/CException.h"
#include "basictools/Log.h"
#include "basictools/Resources.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Norvane::WrapperLib {
namespace {

template <typename Function> void BindExport(const DynamicLibrary& library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(library.GetSymbol(name));
  if (function == nullptr)
    NV_THROW(std::string("Could not locate the function ") + name + "\n");
}

} // namespace

LumiportPortFactory::LumiportPortFactory(StateCallback stateCallback) : mStateCallback(std::move(stateCallback)) {
  // The lookup's own error (no shared folder holds the library) leaves the constructor as is.
  const std::string path = Resources::GetInstance()->GetSharedLibraryPath("Lumiport");
  if (!mLibrary.LoadLib(path.c_str(), true))
    NV_THROW("Cannot locate the Lumiport shared lib");
  CLog::Log("midi", LogDebug, "Lumiport file loaded succesfully !\n");
  try {
    Bind();
  } catch (...) {
    Unbind();
    mLibrary.Free();
    throw;
  }
}

LumiportPortFactory::~LumiportPortFactory() {
  Unbind();
  mLibrary.Free();
}

void LumiportPortFactory::Bind() {
  BindExport(mLibrary, "Lumiport_OpenPort", mOpenPort);
  BindExport(mLibrary, "Lumiport_IsPortOpened", mIsPortOpened);
  BindExport(mLibrary, "Lumiport_ClosePort", mClosePort);
  BindExport(mLibrary, "Lumiport_SendDataNowToPort", mSendDataNowToPort);
  BindExport(mLibrary, "Lumiport_SendSoftDisconnect", mSendSoftDisconnect);
  BindExport(mLibrary, "Lumiport_CanSpeak", mCanSpeak);
  BindExport(mLibrary, "Lumiport_GetLockState", mGetLockState);
  BindExport(mLibrary, "Lumiport_LockPort", mLockPort);
  BindExport(mLibrary, "Lumiport_UnlockPort", mUnlockPort);
}

void LumiportPortFactory::Unbind() {
  mOpenPort = nullptr;
  mIsPortOpened = nullptr;
  mClosePort = nullptr;
  mSendDataNowToPort = nullptr;
  mSendSoftDisconnect = nullptr;
  mCanSpeak = nullptr;
  mGetLockState = nullptr;
  mLockPort = nullptr;
  mUnlockPort = nullptr;
}

std::unique_ptr<IMidiOutputPort> LumiportPortFactory::CreatePortByName(const std::string&) { return nullptr; }

std::unique_ptr<IMidiOutputPort> LumiportPortFactory::CreatePortByIndex(int32_t index) {
  auto port = std::make_unique<LumiportPort>(index, *this);
  port->mClientHandle = mOpenPort(index, &LumiportPort::OnPortState, port.get());
  if (port->mClientHandle < 0) {
    CLog::Log("midi", LogError, "Can't open output midi port " + std::to_string(index));
    // Never opened: nothing to close.
    port->mPortIndex = -1;
    return nullptr;
  }
  return port;
}

std::string LumiportPortFactory::GetOpenErrorMessage(const std::string& deviceName) {
  return "To enjoy full controller integration with feedback, please disable the MIDI Port called " + deviceName +
         " in the DAW's MIDI Out preferences, then click Retry.";
}

LumiportPort::~LumiportPort() {
  if (mPortIndex >= 0 && mFactory.mClosePort != nullptr)
    mFactory.mClosePort(mClientHandle, mPortIndex);
}

bool LumiportPort::LockPort() { return mFactory.mLockPort(mClientHandle, mPortIndex); }
bool LumiportPort::UnlockPort() { return mFactory.mUnlockPort(mClientHandle, mPortIndex); }
bool LumiportPort::SendSoftDisconnect() { return mFactory.mSendSoftDisconnect(mClientHandle, mPortIndex); }
bool LumiportPort::CanSpeak() { return mFactory.mCanSpeak(mClientHandle, mPortIndex); }
int32_t LumiportPort::GetLockState() { return mFactory.mGetLockState(mClientHandle, mPortIndex); }

bool LumiportPort::SendDataNow(const juce::MidiMessage& message) {
  if (mPortIndex < 0)
    return false;
  return mFactory.mSendDataNowToPort(mClientHandle, mPortIndex, message.getRawData(), message.getRawDataSize());
}

bool LumiportPort::SendPacketList(const juce::MidiBuffer& buffer) {
  for (const auto event : buffer) {
    const juce::MidiMessage message(event.data, event.numBytes, static_cast<double>(event.samplePosition));
    if (!SendDataNow(message))
      return false;
  }
  return true;
}

void LumiportPort::OnPortState(void* context, bool state) noexcept {
  try {
    if (context == nullptr)
      return;
    const auto& callback = static_cast<LumiportPort*>(context)->mFactory.GetStateCallback();
    if (callback)
      callback(state ? 1 : 0);
  } catch (const std::exception& e) {
    CLog::Log("midi", LogError, "MIDI port state callback failed: ", e.what());
  } catch (...) {
    CLog::Log("midi", LogError, "MIDI port state callback failed");
  }
}

} // namespace Norvane::WrapperLib
