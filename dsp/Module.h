#pragma once

// The base of every DSP module: a named node with channel limits, a flat parameter list
// addressed by index, and the life cycle prepare / reset / clear / update / process.

#include "dsp/ParamNameWriter.h"
#include "dsp/ProcessContext.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace Norvane::dsp {

class ModuleParam;

class Module {
public:
  Module(std::string name, uint32_t nbInputs, uint32_t nbOutputs)
      : mName(std::move(name)), mNbInputs(nbInputs), mNbOutputs(nbOutputs) {}
  Module(const Module&) = default;
  Module(Module&&) = default;
  Module& operator=(const Module&) = default;
  Module& operator=(Module&&) = default;

  virtual ~Module() = default;
  virtual void Prepare(float sampleRate, uint32_t blockSize);
  // Flushes audio history without touching parameters.
  virtual void ClearState() {}
  virtual void Reset(bool markChanged);
  virtual bool SetParameter(uint32_t index, float normalized) = 0;
  virtual float GetParameter(uint32_t index) = 0;
  virtual void GetParameterName(uint32_t index, ParamNameWriter& writer) = 0;
  virtual void OnPrepare(float sampleRate, uint32_t blockSize) = 0;
  virtual void OnReset(bool markChanged) = 0;
  // Turns changed parameters into coefficients; false skips this block's Process.
  virtual bool UpdateParameters(ProcessContext& context) = 0;
  virtual void SetParametersChanged(bool /*changed*/) {}
  virtual bool Process(ProcessContext& context) = 0;
  // Modules without plain writes (the cloner) ignore them.
  virtual bool SetParameterPlain(uint32_t /*index*/, float /*plain*/) { return false; }
  // Turns a parameter into a stepped list; a container passes it to the child owning the index.
  virtual bool SetStepped(uint32_t /*index*/, uint32_t /*count*/, float /*start*/, float /*step*/) { return false; }
  // The number of parameter indices the module answers (what a parent reserves for it).
  virtual uint32_t GetParameterCount() const { return 0; }
  // The parameter record behind an index (a container looks through its children); null when
  // the module keeps none there.
  virtual ModuleParam* FindParam(uint32_t /*index*/) { return nullptr; }

  std::string mName;
  uint32_t mNbInputs;
  uint32_t mNbOutputs;
  // Set by construction, Prepare and Reset; cleared by the parent after the first processed
  // block, so that smoothers jump instead of gliding.
  bool mFirstBlock = true;
};

// The parameter count a module type reserves in its parent's id space.
template <class T>
inline constexpr uint32_t ParamCountOf = T::kParamCount;

// "<container>_" then the child's own name for the index.
void AppendChildParamName(std::string_view containerName, Module& child, uint32_t index, ParamNameWriter& writer);

// What a parent does for each child it runs in a block: update, then process when the update
// agreed and the context fits the child's channel limits, then clear the child's first-block
// flag and changed flags. A skipped child keeps them for the block that runs it. Returns the
// child's Process result, false when it was skipped.
bool RunChild(Module& child, ProcessContext& context);

} // namespace Norvane::dsp
