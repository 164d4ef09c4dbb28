#pragma once

#include "lumibridge/src/IFakeHost.h"
#include "platform/aax/AAX_CEffectParameters.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::Lumibridge {

// The AAX parameters object of one instance: finds, loads and accepts the plug-in module and
// owns the fake host that drives it.
class Lumibridge_Parameters : public AAX_CEffectParameters {
public:
  static AAX_CEffectParameters* Create();

  Lumibridge_Parameters();
  ~Lumibridge_Parameters() override;

  IFakeHost* GetFakeHost() const { return mFakeHost.get(); }

  // The module candidates in search order: bundle folders for "vst3", files otherwise.
  static std::vector<std::string> ModuleCandidates(const std::string& extension);
  // The first candidate whose module file resolves to an absolute regular file; empty if none.
  static std::string ChooseModule(const std::vector<std::string>& candidates, const std::string& extension);

  std::unique_ptr<IFakeHost> mFakeHost;
  std::atomic<bool> mSettingChunk{false};
  std::atomic<bool> mPluginEditIdle{true};
};

} // namespace Norvane::Lumibridge
