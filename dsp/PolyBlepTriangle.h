#pragma once

// The band-limited triangle shape: rises from -1 at phase 0 to +1 at the width w and falls back
// to -1 at phase 1 (w = 0.5 symmetric, other widths skewed toward a saw). Its two corners get the
// polyBLAMP residual; in hard-sync slave mode every restart adds a jump (polyBLEP) and a corner
// (polyBLAMP), and the corners a restart moves or cancels are corrected as the square's edges.
// Inputs as the shape frame describes; input 5 carries the width with "PWMOn".
//
// The width is kept in [0.001, 0.999], from the parameter and from input 5 alike: the slopes
// 1/w and 1/(1 - w) must stay finite.

#include "dsp/PolyBlepShapeFrame.h"

#include <cstdint>
#include <string>

namespace Norvane::dsp {

template <uint32_t Voices>
class PolyBlepTriangleBase : public PolyBlepShapeFrame {
  static_assert(Voices == 1, "one oscillator per module");

public:
  enum ParamIndex : uint32_t { kOn, kHSSlave, kHSPhase0, kAAOn, kPulseWidth, kPWMOn, kFMOn };
  static constexpr uint32_t kParamCount = 7;
  static constexpr uint32_t kNbInputs = 6;
  static constexpr float kMinWidth = 0.001f;
  static constexpr float kMaxWidth = 0.999f;

  explicit PolyBlepTriangleBase(std::string name = {});

  bool UpdateParameters(ProcessContext& context) override;

  float GetWidth() const { return mShape.w; }
  // The width one sample of input 5 gives: wrapped into [0, 1), then kept in the width range.
  static float WidthFromInput(float value);

protected:
  void RenderNaive(const Io& io, uint32_t count) override;
  void RenderFree(const Io& io, uint32_t count, float increment) override;
  void RenderFreeFM(const Io& io, uint32_t count) override;
  void RenderSlave(const Io& io, uint32_t count, float increment) override;
  void RenderSlaveFM(const Io& io, uint32_t count) override;

private:
  // Constants derived from the width and the restart phase.
  struct Shape {
    float w = -1.f;
    float oneMinusW = 2.f;
    float b = -1.f;  // 1 / w
    float c = 0.5f;  // 1 / (1 - w)
    float d = 0.f;   // (1 + w) c
    float bc = 0.f;  // 1 / (w (1 - w))
    float e = 0.f;   // the restart phase measured from the peak
    float oneMinusE = 1.f;
    bool restartRising = false; // M: the restart phase lies on the rising part
  };

  Shape mShape;
};

extern template class PolyBlepTriangleBase<1>;

} // namespace Norvane::dsp
