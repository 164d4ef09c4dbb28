#include "processor/NoiseShapingFilter.h"

#include "processor/PairedChildren.h"

#include <cstddef>

namespace Norvane::Processor {

namespace {

// Numerator and denominator of the analog prototype, by rising power of s.
constexpr double kNumerator[6] = {-0.006567142, 0.00012259114, -1.7005057e-06, 1.2277966e-13, 5.9999225e-19,
                                  -3.4062336e-25};
constexpr double kDenominator[6] = {1.0, 0.0027577083, 1.7417563e-06, 5.2809288e-11, 4.2178053e-16, 1.7793773e-22};

// Coefficient of z^-k in (1 - z^-1)^m (1 + z^-1)^(5 - m).
double Expansion(int k, int m) {
  double poly[6] = {1, 0, 0, 0, 0, 0};
  int degree = 0;
  auto multiply = [&](double sign) {
    for (int i = degree + 1; i > 0; --i)
      poly[i] += sign * poly[i - 1];
    ++degree;
  };
  for (int i = 0; i < m; ++i)
    multiply(-1.0);
  for (int i = m; i < 5; ++i)
    multiply(1.0);
  return poly[k];
}

} // namespace

void NoiseShapingFilter::Prepare(float sampleRate) {
  const double k2 = static_cast<double>(2.f * sampleRate);
  for (int k = 0; k <= 5; ++k) {
    double b = 0.0, a = 0.0, power = 1.0;
    for (int m = 0; m <= 5; ++m) {
      const double c = Expansion(k, m);
      b += kNumerator[m] * power * c;
      a += kDenominator[m] * power * c;
      power *= k2;
    }
    mB[static_cast<std::size_t>(k)] = static_cast<float>(b);
    mA[static_cast<std::size_t>(k)] = static_cast<float>(a);
  }
  Clear();
}

void NoiseShapingFilter::Clear() {
  mX.fill(0.f);
  mY.fill(0.f);
}

float NoiseShapingFilter::Run(float x) {
  float forward = mB[0] * x;
  float feedback = 0.f;
  for (uint32_t k = 0; k < kOrder; ++k) {
    forward += mB[k + 1] * mX[k];
    feedback += mA[k + 1] * mY[k];
  }
  const float y = (kGain * forward - feedback) / mA[0];
  for (uint32_t k = kOrder - 1; k > 0; --k) {
    mX[k] = mX[k - 1];
    mY[k] = mY[k - 1];
  }
  mX[0] = x;
  mY[0] = y;
  return y;
}

void NoiseShapingFilter::Process(float* samples, uint32_t count) {
  Block block(*this, samples);
  for (uint32_t n = 0; n < count; ++n)
    block.Step(n);
  block.Finish();
}

void NoiseShapingFilter::ProcessPair(NoiseShapingFilter& a, float* samplesA, NoiseShapingFilter& b, float* samplesB,
                                     uint32_t count) {
  Block blockA(a, samplesA), blockB(b, samplesB);
  StepTogether(blockA, blockB, count);
  blockA.Finish();
  blockB.Finish();
}

} // namespace Norvane::Processor
