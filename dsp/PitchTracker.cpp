#include "dsp/PitchTracker.h"

#include "dsp/ParamNameLists.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Norvane::dsp {

namespace {

constexpr int32_t kLinear = 1;
constexpr int32_t kExponential = 4;

// Lags whose remaining energy m(tau) is at most this fraction of m(0) get NSDF 0: there the
// ratio 2 r / m divides the FFT's rounding noise by almost nothing (and silence gives 0 / 0).
constexpr double kMinEnergyFraction = 1e-3;

// Samples are held to this size (not a number counts as 0), so that squares, spectra and sums
// stay finite.
constexpr float kMaxSample = 1e12f;

inline float Sanitize(float x) {
  if (std::fabs(x) <= kMaxSample)
    return x;
  return x > 0.f ? kMaxSample : (x < 0.f ? -kMaxSample : 0.f);
}

float* Channel(float** list, uint32_t count, uint32_t index) {
  return list != nullptr && index < count ? list[index] : nullptr;
}

} // namespace

PitchTracker::PitchTracker(std::string name) : UnitModule(std::move(name), 2, 1, kParamCount) {
  const auto& names = ParamNames::PitchTracker;
  AddParameter(ModuleParam(std::string(names[kAnalysisWindowSize]), kLinear, 2.f, 2048.f, 1.f));
  AddParameter(ModuleParam(std::string(names[kConfidenceThreshold])));
  AddParameter(ModuleParam(std::string(names[kDetectedPitch]), kExponential, 0.f, 20000.f, 6.f));
  mParams[kAnalysisWindowSize].SetPlain(1024.f);
  mParams[kConfidenceThreshold].SetNormalized(0.95f);
}

uint64_t PitchTracker::WindowLengthFor(float sampleRate, float setting) {
  const float scaled = sampleRate * 2.2675737e-5f * setting;
  // Held to what a 64-bit power of two can round to; below 1 counts as 1.
  uint64_t a = 1;
  if (scaled >= 2.f)
    a = scaled < 9.2e18f ? static_cast<uint64_t>(scaled) : uint64_t{1} << 62;
  uint64_t b = 1;
  while (b < a)
    b <<= 1;
  const uint64_t c = b / 2;
  return c >= 1 && b - a >= a - c ? c : b;
}

void PitchTracker::OnPrepare(float sampleRate, uint32_t /*blockSize*/) {
  mSampleRate = sampleRate;
  // Every setting of the parameter's range fits what is made here.
  mMaxWindow = WindowLengthFor(sampleRate, mParams[kAnalysisWindowSize].GetMax());
  const uint64_t maxFft = 2 * mMaxWindow;
  mFft.Prepare(maxFft);
  mFftBufferCapacity = maxFft + 4;
  mFftBuffer = RealFftBank::AllocateBuffer(mFftBufferCapacity);
  mSquares.Resize(0);
  mNsdf.Resize(0);
  mTaper.Resize(0);
  mSquares.Resize(mMaxWindow);
  mNsdf.Resize(mMaxWindow);
  mTaper.Resize(mMaxWindow);
  mWindow = 0;
  Configure();
}

void PitchTracker::OnReset(bool /*markChanged*/) { Clear(); }

void PitchTracker::Configure() {
  if (mMaxWindow == 0)
    return; // not prepared
  const uint64_t window = std::min(WindowLengthFor(mSampleRate, mParams[kAnalysisWindowSize].GetPlain()), mMaxWindow);
  if (window != mWindow) {
    mWindow = window;
    mFft.Select(2 * window);
    mFftBufferLength = 2 * window + 4;
    const float length = static_cast<float>(window);
    for (uint64_t i = 0; i < window; ++i)
      mTaper[i] = static_cast<float>(window - i) / length;
  }
  Clear();
}

void PitchTracker::Clear() {
  if (mFftBuffer)
    std::memset(mFftBuffer.get(), 0, mFftBufferCapacity * sizeof(float));
  std::fill(mNsdf.begin(), mNsdf.end(), 0.f);
  std::fill(mSquares.begin(), mSquares.end(), 0.f);
  mIndex = 0;
  mCurrentPitch = 0.f;
  mParams[kDetectedPitch].SetPlain(0.f);
}

bool PitchTracker::UpdateParameters(ProcessContext& /*context*/) {
  if (IsChanged(kAnalysisWindowSize))
    Configure();
  if (IsChanged(kConfidenceThreshold))
    mThreshold = mParams[kConfidenceThreshold].GetPlain();
  return true;
}

bool PitchTracker::Process(ProcessContext& context) {
  if (mWindow == 0)
    return true; // not prepared
  const float* left = Channel(context.mInputs, context.mNbInputs, 0);
  const float* right = context.mNbInputs >= 2 ? Channel(context.mInputs, context.mNbInputs, 1) : nullptr;
  float* output = Channel(context.mOutputs, context.mNbOutputs, 0);
  float* buffer = mFftBuffer.get();
  float* squares = mSquares.Data();
  for (uint32_t i = 0; i < context.mNbFrames; ++i) {
    // A missing input is silence.
    float s = left != nullptr ? left[i] : 0.f;
    if (right != nullptr)
      s = (s + right[i]) * 0.5f;
    s = Sanitize(s);
    buffer[mIndex] = s;
    squares[mIndex] = s * s;
    if (output != nullptr)
      output[i] = mCurrentPitch;
    if (mIndex >= mWindow - 1)
      Analyse();
    mIndex = mIndex + 1 < mWindow ? mIndex + 1 : 0;
  }
  return true;
}

uint64_t PitchTracker::FindKeyMaximum() const {
  const float* tapered = mNsdf.Data();
  const float* nsdf = mFftBuffer.get();
  const uint64_t w = mWindow;
  uint64_t p = 0;
  while (p < w && tapered[p] > 0.f)
    ++p;
  if (p == w)
    return 0;
  uint64_t k = p;
  for (uint64_t t = p + 1; t < w; ++t)
    if (tapered[t] > tapered[k])
      k = t;
  if (!(tapered[k] > 0.f))
    return 0;
  // The positive lobe around k; it starts after p, so s - 1 is a valid lag.
  uint64_t s = k;
  while (s > 0 && tapered[s - 1] > 0.f)
    --s;
  uint64_t e = k + 1;
  while (e < w && tapered[e] > 0.f)
    ++e;
  if (s == 0 || e == 0 || s - 1 > e - 1)
    return 0;
  uint64_t best = s - 1;
  for (uint64_t t = s; t <= e - 1; ++t)
    if (nsdf[t] > nsdf[best])
      best = t;
  return best;
}

void PitchTracker::Analyse() {
  mCurrentPitch = 0.f;
  float* buffer = mFftBuffer.get();
  const uint64_t w = mWindow;
  if (mFft.Forward(buffer)) {
    // Power spectrum: its inverse is the autocorrelation.
    for (uint64_t i = 0; i + 1 < mFftBufferLength; i += 2) {
      const float re = buffer[i];
      const float im = buffer[i + 1];
      buffer[i] = re * re + im * im;
      buffer[i + 1] = 0.f;
    }
    mFft.Inverse(buffer);

    // NSDF(tau) = 2 r(tau) / m(tau), m(tau) the energy of both overlapping parts, by a running
    // recurrence (in double: it subtracts W terms from a sum of W).
    const float* squares = mSquares.Data();
    const float* taper = mTaper.Data();
    float* tapered = mNsdf.Data();
    double m = 0.0;
    for (uint64_t i = 0; i < w; ++i)
      m += squares[i];
    m *= 2.0;
    const double floor = m * kMinEnergyFraction;
    for (uint64_t tau = 0; tau < w; ++tau) {
      if (tau > 0)
        m -= static_cast<double>(squares[tau - 1]) + static_cast<double>(squares[w - tau]);
      const float nsdf = m > floor ? static_cast<float>(2.0 * buffer[tau] / m) : 0.f;
      buffer[tau] = nsdf;
      tapered[tau] = taper[tau] * nsdf;
    }

    const uint64_t lag = FindKeyMaximum();
    if (lag > 0 && lag + 1 < w) {
      const float left = buffer[lag - 1];
      const float v = buffer[lag];
      const float right = buffer[lag + 1];
      float peak = v;
      float position = static_cast<float>(lag);
      // Parabolic refinement only at a true local maximum with curvature; elsewhere the
      // parabola's vertex may lie anywhere (or at infinity), so the lag stays as found.
      const float curvature = 2.f * v - right - left;
      if (curvature > 0.f && v >= left && v >= right) {
        const float a = 1.f / curvature;
        peak = a * (right - left) * ((right - left) * 0.125f) + v;
        position = static_cast<float>(lag) - (left - right) * 0.5f * a;
      }
      if (peak >= mThreshold && position > 0.f) {
        const float pitch = mSampleRate / position;
        mCurrentPitch = std::isfinite(pitch) ? pitch : 0.f;
      }
    }
  }
  std::memset(buffer, 0, mFftBufferLength * sizeof(float));
  mParams[kDetectedPitch].SetPlain(mCurrentPitch);
}

} // namespace Norvane::dsp
