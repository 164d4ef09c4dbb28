#include "dsp/PolyBlepShapeFrame.h"

#include "dsp/PolyBlepResiduals.h"

#include <algorithm>
#include <utility>

namespace Norvane::dsp {

using PolyBlep::CleanIncrement;

namespace {

constexpr uint32_t kMinScratch = 4;

inline uint32_t RoundUp4(uint32_t n) { return (n + 3u) & ~3u; }

inline const float* InputAt(const ProcessContext& context, uint32_t index) {
  return index < context.mNbInputs && context.mInputs != nullptr ? context.mInputs[index] : nullptr;
}

} // namespace

PolyBlepShapeFrame::PolyBlepShapeFrame(std::string name, uint32_t nbInputs,
                                       std::span<const std::string_view> paramNames, Layout layout)
    : UnitModule(std::move(name), nbInputs, 1, paramNames), mLayout(layout), mScratch(2 * kMinScratch),
      mScratchStride(kMinScratch) {}

void PolyBlepShapeFrame::OnPrepare(float /*sampleRate*/, uint32_t blockSize) {
  mBlockLength = blockSize;
  mScratchStride = RoundUp4(std::max(blockSize, kMinScratch));
  mScratch.Resize(2 * static_cast<size_t>(mScratchStride));
}

void PolyBlepShapeFrame::OnReset(bool /*markChanged*/) { ClearRestartMemory(); }

void PolyBlepShapeFrame::ClearRestartMemory() {
  mB0 = 0.f;
  std::fill(mScratch.begin(), mScratch.end(), 0.f);
}

bool PolyBlepShapeFrame::UpdateSwitches() {
  auto isOn = [this](uint32_t index) { return mParams[index].GetPlain() >= 0.5f; };
  if (IsChanged(mLayout.on)) {
    mOn = isOn(mLayout.on);
    ClearRestartMemory();
  }
  if (IsChanged(mLayout.slave)) {
    mSlave = isOn(mLayout.slave);
    ClearRestartMemory();
  }
  if (IsChanged(mLayout.antiAliasing))
    mAntiAliasing = isOn(mLayout.antiAliasing);
  if (mLayout.pwm != kNoParam && IsChanged(mLayout.pwm))
    mPwm = isOn(mLayout.pwm);
  if (IsChanged(mLayout.fm))
    mFm = isOn(mLayout.fm);
  if (!IsChanged(mLayout.restartPhase))
    return false;
  mRestartPhase = mParams[mLayout.restartPhase].GetPlain();
  mOneMinusRestartPhase = 1.f - mRestartPhase;
  return true;
}

void PolyBlepShapeFrame::AdvanceRestartPhases(float restart, float toNext, float phase, float increment) {
  if (restart != 0.f)
    mB0 = mB1;
  if (toNext < 2.f)
    mB1 = PolyBlep::PredictRestartPhase(phase, increment, toNext);
}

bool PolyBlepShapeFrame::Process(ProcessContext& context) {
  float* out = context.mNbOutputs > 0 && context.mOutputs != nullptr ? context.mOutputs[0] : nullptr;
  if (out == nullptr)
    return true;
  const uint32_t count = context.mNbFrames;
  Io io{};
  io.phase = InputAt(context, 0);
  io.increment = InputAt(context, 1);
  io.out = out;
  if (!mOn || io.phase == nullptr || io.increment == nullptr) {
    std::fill_n(out, count, 0.f);
    return true;
  }
  if (mSlave) {
    io.restart = InputAt(context, 2);
    io.toNext = InputAt(context, 3);
    io.sinceLast = InputAt(context, 4);
    if (io.restart == nullptr || io.toNext == nullptr || io.sinceLast == nullptr)
      io.restart = io.toNext = io.sinceLast = nullptr;
  }
  if (mPwm && mLayout.pwm != kNoParam)
    io.width = InputAt(context, 5);
  const bool slave = io.restart != nullptr;

  if (!mAntiAliasing || count == 0) {
    RenderNaive(io, count);
  } else if (!slave) {
    if (mFm) {
      RunGroups(io, count, [this](const Io& part, uint32_t n) { RenderFreeFM(part, n); });
    } else {
      const float increment = CleanIncrement(io.increment[0]);
      if (increment == 0.f)
        RenderNaive(io, count);
      else
        RunGroups(io, count, [this, increment](const Io& part, uint32_t n) { RenderFree(part, n, increment); });
    }
  } else if (mFm) {
    RenderSlaveFM(io, count);
  } else {
    RenderSlaveBlocks(io, count);
  }
  return true;
}

void PolyBlepShapeFrame::RenderSlaveBlocks(const Io& io, uint32_t count) {
  const float increment = CleanIncrement(io.increment[0]);
  float* b0 = mScratch.Data();
  float* b1 = mScratch.Data() + mScratchStride;
  // The scratch buffers hold one prepared block; a longer block goes through in several parts.
  for (uint32_t start = 0; start < count; start += mScratchStride) {
    const uint32_t n = std::min(mScratchStride, count - start);
    Io part = io;
    part.phase += start;
    part.increment += start;
    part.restart += start;
    part.toNext += start;
    part.sinceLast += start;
    if (part.width != nullptr)
      part.width += start;
    part.out += start;
    for (uint32_t i = 0; i < n; ++i) {
      if (part.restart[i] != 0.f)
        mB0 = mB1;
      b0[i] = mB0;
      if (part.toNext[i] < 2.f)
        mB1 = PolyBlep::PredictRestartPhase(part.phase[i], increment, part.toNext[i]);
      b1[i] = mB1;
    }
    part.b0 = b0;
    part.b1 = b1;
    RunGroups(part, n, [this, increment](const Io& group, uint32_t m) { RenderSlave(group, m, increment); });
  }
}

template <class Render>
void PolyBlepShapeFrame::RunGroups(const Io& io, uint32_t count, Render&& render) {
  const uint32_t vectorCount = count & ~3u;
  if (vectorCount > 0)
    render(io, vectorCount);
  const uint32_t rest = count - vectorCount;
  if (rest == 0)
    return;
  // A last partial group: its samples padded with copies of the last one, run as a whole group.
  alignas(16) float lanes[8][4];
  const float* sources[8] = {io.phase, io.increment, io.restart, io.toNext, io.sinceLast, io.width, io.b0, io.b1};
  const float* padded[8] = {};
  for (int c = 0; c < 8; ++c) {
    if (sources[c] == nullptr)
      continue;
    for (uint32_t lane = 0; lane < 4; ++lane)
      lanes[c][lane] = sources[c][vectorCount + std::min(lane, rest - 1)];
    padded[c] = lanes[c];
  }
  alignas(16) float outLanes[4];
  const Io group{padded[0], padded[1], padded[2], padded[3], padded[4], padded[5], padded[6], padded[7], outLanes};
  render(group, 4);
  std::copy_n(outLanes, rest, io.out + vectorCount);
}

} // namespace Norvane::dsp
