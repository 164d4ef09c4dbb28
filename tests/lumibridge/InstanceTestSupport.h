#pragma once

// Fake hosts for driving one shell instance: a recorder in front of the real VST3 fake host,
// and (StubHost.h) a stand-alone stub whose answers the test sets.

#include "lumibridge/src/IFakeHost.h"
#include "tests/lumibridge/ShellTestSupport.h"
#include "tests/lumibridge/StubHost.h"
#include "tests/support/aaxhost/RecordingDescription.h"

#include <memory>
#include <string>
#include <vector>

namespace Norvane::Test {

// Passes every call to the host it wraps and records the parameter calls, in order.
class RecordingHost : public Lumibridge::IFakeHost {
public:
  explicit RecordingHost(std::unique_ptr<Lumibridge::IFakeHost> inner) : IFakeHost(nullptr), mInner(std::move(inner)) {}

  void Init() override { mInner->Init(); }
  void Setup() override { mInner->Setup(); }
  void Quit() override { mInner->Quit(); }
  std::string GetVendor() override { return mInner->GetVendor(); }
  std::string GetVersion() override { return mInner->GetVersion(); }
  int32_t GetUniqueID() override { return mInner->GetUniqueID(); }
  int32_t GetParameterCount() override { return mInner->GetParameterCount(); }
  bool GetParameterInfo(int32_t index, std::string& name, float& value, bool& automatable) override {
    return mInner->GetParameterInfo(index, name, value, automatable);
  }
  void Process(Lumibridge::Lumibridge_AlgContext* context) override { mInner->Process(context); }
  void SetOfflineMode(bool offline) override { mInner->SetOfflineMode(offline); }
  void AddParameterChange(int32_t index, double value) override {
    calls.push_back("add " + std::to_string(index) + " " + std::to_string(value));
    mInner->AddParameterChange(index, value);
  }
  void SetParameterDirect(int32_t index, double value) override {
    calls.push_back("direct " + std::to_string(index) + " " + std::to_string(value));
    mInner->SetParameterDirect(index, value);
  }
  void CloseGUI() override { mInner->CloseGUI(); }
  void CreateGUI(AAX_IViewContainer* container) override { mInner->CreateGUI(container); }
  void GetViewSize(float& width, float& height) override { mInner->GetViewSize(width, height); }
  int32_t Idle() override { return mInner->Idle(); }
  void GetState(int32_t& size, uint8_t* block) override { mInner->GetState(size, block); }
  void SetState(int32_t size, const uint8_t* block) override { mInner->SetState(size, block); }
  int32_t GetChannelLayout() override { return mInner->GetChannelLayout(); }
  int32_t GetBypassParameterIndex() override { return mInner->GetBypassParameterIndex(); }
  std::string GetBypassParameterID() override { return mInner->GetBypassParameterID(); }

  std::vector<std::string> calls;

private:
  std::unique_ptr<Lumibridge::IFakeHost> mInner;
};

// Host services that keep every assertion report, set for one test.
class ScopedAssertions {
public:
  ScopedAssertions() { AAX_CHostServices::Set(&recorder); }
  ~ScopedAssertions() { AAX_CHostServices::Set(nullptr); }
  bool Reported(const std::string& note) const {
    for (const auto& report : recorder.reports)
      if (report.note == note)
        return true;
    return false;
  }
  AssertionRecorder recorder;
};

// An instance over a fixture whose knobs are set before the instance is made.
class InstanceTest : public ShellTest {
protected:
  FixtureProbe* Prepare(const std::string& variant = "Single") { return Install(variant, ResourceModules()); }
  // Makes the instance; initialises it with the fake controller when asked.
  void Make(bool initialize = true) {
    mParameters = std::make_unique<RecordingParameters>();
    if (initialize)
      mParameters->Initialize(&mController);
  }
  // Puts a recorder in front of the instance's fake host.
  RecordingHost& Record() {
    auto recorder = std::make_unique<RecordingHost>(std::move(mParameters->mFakeHost));
    RecordingHost& ref = *recorder;
    mParameters->mFakeHost = std::move(recorder);
    return ref;
  }
  double Value(const char* id) const {
    double value = -1.0;
    mParameters->GetParameterNormalizedValue(id, &value);
    return value;
  }
};

} // namespace Norvane::Test
