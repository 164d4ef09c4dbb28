#pragma once

// A leaf module that owns its parameters. Concrete modules declare
// `static constexpr uint32_t kParamCount` (what their parent reserves for them).

#include "dsp/Module.h"
#include "dsp/ModuleParam.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Norvane::dsp {

class UnitModule : public Module {
public:
  // One identity parameter per name, all flags clear.
  UnitModule(std::string name, uint32_t nbInputs, uint32_t nbOutputs, std::span<const std::string_view> paramNames);
  // Room for `count` parameters and `count` clear flags; the concrete module appends them.
  UnitModule(std::string name, uint32_t nbInputs, uint32_t nbOutputs, uint32_t count);

  void Prepare(float sampleRate, uint32_t blockSize) override;
  void Reset(bool markChanged) override;
  // Indices past the parameter list are refused (false) and change nothing.
  bool SetParameter(uint32_t index, float normalized) override;
  float GetParameter(uint32_t index) override;
  void GetParameterName(uint32_t index, ParamNameWriter& writer) override;
  void SetParametersChanged(bool changed) override;
  bool SetParameterPlain(uint32_t index, float plain) override;
  bool SetStepped(uint32_t index, uint32_t count, float start, float step) override;
  uint32_t GetParameterCount() const override { return static_cast<uint32_t>(mParams.size()); }
  ModuleParam* FindParam(uint32_t index) override { return index < mParams.size() ? &mParams[index] : nullptr; }

  // Appends a parameter (and its flag when the constructor did not reserve one); returns its index.
  uint32_t AddParameter(ModuleParam param);

  bool IsChanged(uint32_t index) const { return index < mChanged.size() && mChanged[index] != 0; }
  bool IsAnyChanged() const { return mAnyChanged; }
  ModuleParam& GetParam(uint32_t index) { return mParams[index]; }
  const ModuleParam& GetParam(uint32_t index) const { return mParams[index]; }

protected:
  std::vector<ModuleParam> mParams;
  std::vector<uint8_t> mChanged;
  bool mAnyChanged = false;
};

} // namespace Norvane::dsp
