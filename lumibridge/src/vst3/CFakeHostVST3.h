#pragma once

#include "basictools/DynamicLibrary.h"
#include "lumibridge/src/IFakeHost.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace Norvane::Lumibridge {

class CVST3Loader;

// The fake host over a module's VST3 factory: discovery, information, state and the block.
class CFakeHostVST3 : public IFakeHost {
public:
  static constexpr uint64_t kMidiRingSize = 129;
  struct MidiChange {
    uint32_t id = 0;
    double value = 0.0;
  };

  CFakeHostVST3(Lumibridge_Parameters* owner, const std::string& modulePath);
  ~CFakeHostVST3() override;

  void Init() override;
  void Setup() override;
  void Quit() override;
  std::string GetVendor() override;
  std::string GetVersion() override;
  int32_t GetUniqueID() override { return 0; }
  int32_t GetParameterCount() override;
  bool GetParameterInfo(int32_t index, std::string& name, float& value, bool& automatable) override;
  void Process(Lumibridge_AlgContext* context) override;
  void SetOfflineMode(bool offline) override;
  void AddParameterChange(int32_t index, double value) override;
  void SetParameterDirect(int32_t index, double value) override;
  // The editor bridge is not there yet: no window, no size.
  void CloseGUI() override {}
  void CreateGUI(AAX_IViewContainer*) override {}
  void GetViewSize(float&, float&) override {}
  int32_t Idle() override;
  void GetState(int32_t& size, uint8_t* block) override;
  void SetState(int32_t size, const uint8_t* block) override;
  int32_t GetChannelLayout() override;
  int32_t GetBypassParameterIndex() override;
  std::string GetBypassParameterID() override;

  // Render thread: a MIDI controller change for the controller; dropped when 128 wait.
  bool PushMidiChange(uint32_t id, double value);
  CVST3Loader* Loader() const { return mVst3Loader.get(); }

private:
  DynamicLibrary mLibrary;
  Steinberg::IPluginFactory* mFactory = nullptr;
  // The reference meant for the loader, held until Init hands it over.
  bool mLoaderReference = false;
  // The SDK compares class IDs as 64-bit words.
  alignas(8) Steinberg::PClassInfo mClassInfo{};
  alignas(8) Steinberg::PClassInfo2 mClassInfo2{};
  std::unique_ptr<CVST3Loader> mVst3Loader;
  bool mOffline = false;
  std::array<MidiChange, kMidiRingSize> mMidiRing{};
  std::atomic<uint64_t> mMidiWrite{0};
  std::atomic<uint64_t> mMidiRead{0};
  // The state as it was when its size was asked, so the write fits the caller's buffer.
  std::vector<uint8_t> mStateSnapshot;
  bool mHasSnapshot = false;
};

} // namespace Norvane::Lumibridge
