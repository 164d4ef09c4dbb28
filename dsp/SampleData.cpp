#include "dsp/SampleData.h"

#include <atomic>
#include <utility>

namespace Norvane::dsp {
namespace {

std::atomic<SampleData::DestructionHook> gDestructionHook{nullptr};

} // namespace

SampleData::SampleData(AlignedFloatBuffer&& channel0, float sampleRate, const SF_INSTRUMENT& instrument)
    : mChannelCount(1), mSampleRate(sampleRate),
      mFrameCount(channel0.Size()), mChannels{std::move(channel0), AlignedFloatBuffer()}, mInstrument(instrument) {}

SampleData::SampleData(AlignedFloatBuffer&& channel0, AlignedFloatBuffer&& channel1, float sampleRate,
                       const SF_INSTRUMENT& instrument)
    : mChannelCount(2), mSampleRate(sampleRate),
      mFrameCount(channel0.Size()), mChannels{std::move(channel0), std::move(channel1)}, mInstrument(instrument) {}

SampleData::~SampleData() {
  if (DestructionHook hook = gDestructionHook.load())
    hook(*this);
}

void SampleData::SetDestructionHook(DestructionHook hook) { gDestructionHook.store(hook); }

} // namespace Norvane::dsp
