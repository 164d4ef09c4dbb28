#pragma once

// Presents a module with a fixed prefix of its caller's inputs and a fixed number of the
// caller's outputs, whatever longer lists the caller holds. The module keeps its own output
// list length: the outputs it has beyond Out are handed to it as null entries. Everything else
// (parameters, name, state) is the module's own.

#include "dsp/ProcessContext.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace Norvane::engine {

template <class T, uint32_t In, uint32_t Out>
class IOSubset : public T {
public:
  // The module's own output list length must fit the fixed output table.
  static constexpr uint32_t kMaxInnerOutputs = 8;

  template <class... Args>
  explicit IOSubset(Args&&... args) : T(std::forward<Args>(args)...) {
    mSubsetOutputCount = std::clamp<uint32_t>(this->mNbOutputs, Out, kMaxInnerOutputs);
    this->mNbInputs = In;
    this->mNbOutputs = Out;
  }

  bool UpdateParameters(dsp::ProcessContext& context) override {
    dsp::ProcessContext inner = Narrow(context);
    return T::UpdateParameters(inner);
  }

  bool Process(dsp::ProcessContext& context) override {
    dsp::ProcessContext inner = Narrow(context);
    return T::Process(inner);
  }

private:
  // Missing caller entries become null entries, so a short caller cannot make the module read
  // past its lists.
  dsp::ProcessContext Narrow(const dsp::ProcessContext& context) {
    for (uint32_t i = 0; i < In; ++i)
      mSubsetInputs[i] = (context.mInputs != nullptr && i < context.mNbInputs) ? context.mInputs[i] : nullptr;
    mSubsetOutputs.fill(nullptr);
    for (uint32_t i = 0; i < Out; ++i)
      mSubsetOutputs[i] = (context.mOutputs != nullptr && i < context.mNbOutputs) ? context.mOutputs[i] : nullptr;
    return context.WithChannels(mSubsetInputs.data(), In, mSubsetOutputs.data(), mSubsetOutputCount);
  }

  std::array<float*, In> mSubsetInputs{};
  std::array<float*, kMaxInnerOutputs> mSubsetOutputs{};
  uint32_t mSubsetOutputCount = Out;
};

} // namespace Norvane::engine
