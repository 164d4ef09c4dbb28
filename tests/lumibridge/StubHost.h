#pragma once

#include "basictools/CException.h"
#include "lumibridge/src/IFakeHost.h"

#include <atomic>
#include <string>
#include <thread>

namespace Norvane::Test {

// A host with no plug-in behind it: the layout, bypass, failures and the holding of a block are
// the test's.
class StubHost : public Lumibridge::IFakeHost {
public:
  StubHost() : IFakeHost(nullptr) {}
  void Init() override {}
  void Setup() override {}
  void Quit() override {}
  std::string GetVendor() override { return "Norvane"; }
  std::string GetVersion() override { return {}; }
  int32_t GetUniqueID() override { return 0; }
  int32_t GetParameterCount() override { return 0; }
  bool GetParameterInfo(int32_t, std::string&, float&, bool&) override { return false; }
  void Process(Lumibridge::Lumibridge_AlgContext*) override {
    ++processCalls;
    if (throwInProcess)
      NV_THROW("plug-in failed");
    while (holdProcess.load())
      std::this_thread::yield();
    processEnded.store(true);
  }
  void AddParameterChange(int32_t, double) override {}
  void SetParameterDirect(int32_t, double) override {}
  void CloseGUI() override {}
  void CreateGUI(AAX_IViewContainer*) override {}
  void GetViewSize(float&, float&) override {}
  void GetState(int32_t& size, uint8_t*) override { size = 60; }
  void SetState(int32_t, const uint8_t*) override {
    ++setStateCalls;
    setStateAfterProcess = processEnded.load();
  }
  int32_t GetChannelLayout() override { return layout; }
  int32_t GetBypassParameterIndex() override { return bypassIndex; }

  int32_t layout = 1;
  int32_t bypassIndex = -1;
  bool throwInProcess = false;
  std::atomic<int> processCalls{0};
  std::atomic<bool> holdProcess{false};
  std::atomic<bool> processEnded{false};
  int setStateCalls = 0;
  bool setStateAfterProcess = false;
};

} // namespace Norvane::Test
