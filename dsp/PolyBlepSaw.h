#pragma once

// The band-limited saw shape: a ramp rising from -1 to +1 over each cycle of the phase, with the
// polyBLEP residual of its single jump at the wrap, and in hard-sync slave mode of the jump every
// restart makes and of the wraps a restart moves or cancels. Inputs 0 to 4 as the shape frame
// describes; there is no width input. Negate the output for a falling saw.

#include "dsp/PolyBlepShapeFrame.h"

#include <cstdint>
#include <string>

namespace Norvane::dsp {

template <uint32_t Voices>
class PolyBlepSawBase : public PolyBlepShapeFrame {
  static_assert(Voices == 1, "one oscillator per module");

public:
  enum ParamIndex : uint32_t { kOn, kHSSlave, kHSPhase0, kAAOn, kFMOn };
  static constexpr uint32_t kParamCount = 5;
  static constexpr uint32_t kNbInputs = 5;

  explicit PolyBlepSawBase(std::string name = {});

  bool UpdateParameters(ProcessContext& context) override;

protected:
  void RenderNaive(const Io& io, uint32_t count) override;
  void RenderFree(const Io& io, uint32_t count, float increment) override;
  void RenderFreeFM(const Io& io, uint32_t count) override;
  void RenderSlave(const Io& io, uint32_t count, float increment) override;
  void RenderSlaveFM(const Io& io, uint32_t count) override;
};

extern template class PolyBlepSawBase<1>;

} // namespace Norvane::dsp
