#pragma once

#include "basictools/DynamicLibrary.h"
#include "wrapperlib/src/Midi/IMidiOutputPort.h"

#include <cstdint>
#include <functional>

namespace Norvane::WrapperLib {

// Ports of the single-output MIDI library "Lumiport", loaded from the shared folder. Construction
// throws when the library is missing, cannot be loaded or lacks an export; nothing stays loaded then.
class LumiportPortFactory : public IMidiOutputPortFactory {
public:
  using StateCallback = std::function<void(int32_t)>;
  using PortStateFunction = void (*)(void* context, bool state);

  explicit LumiportPortFactory(StateCallback stateCallback);
  ~LumiportPortFactory() override;
  LumiportPortFactory(const LumiportPortFactory&) = delete;
  LumiportPortFactory& operator=(const LumiportPortFactory&) = delete;

  // Never opens anything: the library knows its ports by index only.
  std::unique_ptr<IMidiOutputPort> CreatePortByName(const std::string& name) override;
  std::unique_ptr<IMidiOutputPort> CreatePortByIndex(int32_t index) override;
  std::string GetOpenErrorMessage(const std::string& deviceName) override;

  // The library's exports, in binding order.
  using OpenPortFn = int32_t (*)(int32_t index, PortStateFunction callback, void* context);
  using IsPortOpenedFn = bool (*)(int32_t);
  using PortCallFn = bool (*)(int32_t handle, int32_t index);
  using SendDataFn = bool (*)(int32_t handle, int32_t index, const uint8_t* bytes, int32_t size);
  using GetLockStateFn = int32_t (*)(int32_t handle, int32_t index);

  OpenPortFn mOpenPort = nullptr;
  IsPortOpenedFn mIsPortOpened = nullptr;
  PortCallFn mClosePort = nullptr;
  SendDataFn mSendDataNowToPort = nullptr;
  PortCallFn mSendSoftDisconnect = nullptr;
  PortCallFn mCanSpeak = nullptr;
  GetLockStateFn mGetLockState = nullptr;
  PortCallFn mLockPort = nullptr;
  PortCallFn mUnlockPort = nullptr;

  const StateCallback& GetStateCallback() const { return mStateCallback; }

private:
  void Bind();
  void Unbind();

  StateCallback mStateCallback;
  DynamicLibrary mLibrary;
  const char* mLibraryName = "lumiport";
};

// One port opened through the library. Must not outlive its factory.
class LumiportPort : public IMidiOutputPort {
public:
  LumiportPort(int32_t index, LumiportPortFactory& factory) : mPortIndex(index), mFactory(factory) {}
  ~LumiportPort() override;
  LumiportPort(const LumiportPort&) = delete;
  LumiportPort& operator=(const LumiportPort&) = delete;

  bool LockPort() override;
  bool UnlockPort() override;
  bool SendDataNow(const juce::MidiMessage& message) override;
  bool SendPacketList(const juce::MidiBuffer& buffer) override;
  bool SendSoftDisconnect() override;
  bool CanSpeak() override;
  int32_t GetLockState() override;

  // Called by the library, possibly on a thread of its own; nothing may escape into C code.
  static void OnPortState(void* context, bool state) noexcept;

private:
  friend class LumiportPortFactory;

  int32_t mPortIndex;
  int32_t mClientHandle = -1;
  LumiportPortFactory& mFactory;
};

} // namespace Norvane::WrapperLib
