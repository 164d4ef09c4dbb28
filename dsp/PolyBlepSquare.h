#pragma once

// The band-limited square (pulse) shape: +1 while the phase is below the width w, -1 from w on,
// with the polyBLEP residual of its rising edge at the wrap and its falling edge at w, and in
// hard-sync slave mode of every restart and of the natural edges a restart moves or cancels.
// Inputs as the shape frame describes; input 5 carries the width with "PWMOn".

#include "dsp/PolyBlepShapeFrame.h"

#include <cstdint>
#include <string>

namespace Norvane::dsp {

template <uint32_t Voices>
class PolyBlepSquareBase : public PolyBlepShapeFrame {
  static_assert(Voices == 1, "one oscillator per module");

public:
  enum ParamIndex : uint32_t { kOn, kHSSlave, kHSPhase0, kAAOn, kPulseWidth, kPWMOn, kFMOn };
  static constexpr uint32_t kParamCount = 7;
  static constexpr uint32_t kNbInputs = 6;

  explicit PolyBlepSquareBase(std::string name = {});

  bool UpdateParameters(ProcessContext& context) override;

  float GetWidth() const { return mEdges.w; }

protected:
  void RenderNaive(const Io& io, uint32_t count) override;
  void RenderFree(const Io& io, uint32_t count, float increment) override;
  void RenderFreeFM(const Io& io, uint32_t count) override;
  void RenderSlave(const Io& io, uint32_t count, float increment) override;
  void RenderSlaveFM(const Io& io, uint32_t count) override;

private:
  struct Edges {
    float w = -1.f; // the falling edge, clamped to [0, 1]
    float oneMinusW = 2.f;
    float e = 0.f; // the restart phase measured from the falling edge
    float oneMinusE = 1.f;
    bool restartHigh = false; // M: the restart phase lies where the square is high
  };

  Edges mEdges;
};

extern template class PolyBlepSquareBase<1>;

} // namespace Norvane::dsp
