#pragma once

// In-process shell instances over the VST3 fixture bundles, on a private folder tree that
// stands for the resource folder, the home folder and the program-files folder.

#include "basictools/Resources.h"
#include "lumibridge/src/Lumibridge_AlgContext.h"
#include "lumibridge/src/Lumibridge_Parameters.h"
#include "lumibridge/src/vst3/CFakeHostVST3.h"
#include "lumibridge/src/vst3/CVST3Loader.h"
#include "platform/os/KnownFolders.h"
#include "tests/support/TempDir.h"
#include "tests/support/aaxhost/AaxTestHost.h"
#include "tests/support/vst3fixture/Vst3FixtureProbe.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::Test {

// Records what the plug-in's edits ask of the AAX side; the AAX parameters themselves are not
// made here.
class RecordingParameters : public Lumibridge::Lumibridge_Parameters {
public:
  AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) override {
    edits.push_back(std::string("set ") + id + " " + std::to_string(value));
    return AAX_SUCCESS;
  }
  AAX_Result TouchParameter(AAX_CParamID id) override {
    edits.push_back(std::string("touch ") + id);
    return AAX_SUCCESS;
  }
  AAX_Result ReleaseParameter(AAX_CParamID id) override {
    edits.push_back(std::string("release ") + id);
    return AAX_SUCCESS;
  }
  Lumibridge::CFakeHostVST3* Host() const { return static_cast<Lumibridge::CFakeHostVST3*>(GetFakeHost()); }
  Lumibridge::CVST3Loader* Loader() const { return Host() ? Host()->Loader() : nullptr; }

  std::vector<std::string> edits;
};

// One AAX block over owned buffers: stereo in plus a side-chain channel, stereo out.
struct AaxBlock {
  explicit AaxBlock(int32_t frames) : length(frames) {
    for (auto* v : {&inL, &inR, &side, &outL, &outR})
      v->assign(static_cast<std::size_t>(frames), 0.0f);
    for (int32_t i = 0; i < frames; ++i) {
      inL[static_cast<std::size_t>(i)] = 0.001f * static_cast<float>(i + 1);
      inR[static_cast<std::size_t>(i)] = -0.0005f * static_cast<float>(i + 1);
    }
    inputs[0] = inL.data();
    inputs[1] = inR.data();
    inputs[2] = side.data();
    outputs[0] = outL.data();
    outputs[1] = outR.data();
    context.sampleRate = &rate;
    context.transportNode = &transport;
    context.audioIn = inputs;
    context.audioOut = outputs;
    context.sideChainIn = &sideChain;
    context.bufferLength = &length;
  }
  std::vector<float> inL, inR, side, outL, outR;
  float* inputs[3] = {};
  float* outputs[2] = {};
  int32_t sideChain = 2;
  int32_t length;
  float rate = 48000.0f;
  FakeMidiNode transport{AAX_eMIDINodeType_Transport};
  Lumibridge::Lumibridge_AlgContext context{};
};

class ShellTest : public testing::Test {
protected:
  void SetUp() override {
    mSavedResources = Resources::GetInstance()->GetResourcesFolder();
    Resources::GetInstance()->SetResourcesFolder(mTemp.MakeDir("res"));
    Platform::SetKnownFolderOverride(Platform::KnownFolder::UserProfile, mTemp.MakeDir("home"));
    Platform::SetCommonProgramFilesFoldersOverride(std::vector<std::string>{mTemp.MakeDir("pf")});
  }
  void TearDown() override {
    mParameters.reset();
    Resources::GetInstance()->SetResourcesFolder(mSavedResources);
    Platform::SetKnownFolderOverride(Platform::KnownFolder::UserProfile, std::nullopt);
    Platform::SetCommonProgramFilesFoldersOverride(std::nullopt);
    for (void* handle : mHandles)
      dlclose(handle);
  }

  static std::string FixtureBundle(const std::string& variant) {
    return std::string(LUMI_VST3_FIXTURE_DIR) + "/" + variant + "/Lumiplug.vst3";
  }
  std::string ResourceModules() const { return mTemp / "res/x86_64-linux"; }
  std::string HomeModules() const { return mTemp / "home/.vst3"; }
  std::string ProgramFilesModules() const { return mTemp / "pf/vst3"; }

  // Copies a fixture bundle into a folder as Lumiplug.vst3 and opens the copy's probe.
  FixtureProbe* Install(const std::string& variant, const std::string& folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy(FixtureBundle(variant), folder + "/Lumiplug.vst3", std::filesystem::copy_options::recursive);
    return OpenProbe(folder + "/Lumiplug.vst3/Contents/x86_64-linux/Lumiplug.so");
  }
  FixtureProbe* OpenProbe(const std::string& binary) {
    void* handle = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    if (!handle)
      return nullptr;
    mHandles.push_back(handle);
    auto probe = reinterpret_cast<FixtureProbeProc>(dlsym(handle, "Vst3FixtureProbe"));
    return probe ? probe() : nullptr;
  }

  // An instance over the given fixture in the resource folder.
  FixtureProbe* Start(const std::string& variant, bool withController = true) {
    FixtureProbe* probe = Install(variant, ResourceModules());
    mParameters = std::make_unique<RecordingParameters>();
    if (withController) {
      mController.instance = nullptr;
      mParameters->Initialize(&mController);
    }
    return probe;
  }

  TempDir mTemp;
  std::string mSavedResources;
  std::vector<void*> mHandles;
  FakeAaxController mController;
  std::unique_ptr<RecordingParameters> mParameters;
};

} // namespace Norvane::Test
