#pragma once

// One loaded sample: created on the resource worker, never changed afterwards, shared by
// reference counting between the slots that play it.

#include "dsp/AlignedFloatBuffer.h"

#include <sndfile.h>

#include <cstdint>

namespace Norvane::dsp {

class SampleData {
public:
  // Called from the destructor, on the thread that frees the sample (tests watch where samples die).
  using DestructionHook = void (*)(const SampleData&);

  // Mono: takes the buffer over as channel 0 (the source is left empty).
  SampleData(AlignedFloatBuffer&& channel0, float sampleRate, const SF_INSTRUMENT& instrument);
  // Stereo: takes both buffers over; the frame count is the size of channel 0.
  SampleData(AlignedFloatBuffer&& channel0, AlignedFloatBuffer&& channel1, float sampleRate,
             const SF_INSTRUMENT& instrument);
  ~SampleData();
  SampleData(const SampleData&) = delete;
  SampleData& operator=(const SampleData&) = delete;

  int32_t GetChannelCount() const { return mChannelCount; }
  float GetSampleRate() const { return mSampleRate; }
  uint64_t GetFrameCount() const { return mFrameCount; }
  // Channel 0 is mono or left, channel 1 right (empty for a mono sample).
  const AlignedFloatBuffer& GetChannel(int channel) const { return mChannels[channel == 0 ? 0 : 1]; }
  // The file's instrument chunk as read; all zero when the file has none.
  const SF_INSTRUMENT& GetInstrument() const { return mInstrument; }

  static void SetDestructionHook(DestructionHook hook);

private:
  int32_t mChannelCount;
  float mSampleRate;
  uint64_t mFrameCount;
  AlignedFloatBuffer mChannels[2];
  SF_INSTRUMENT mInstrument;
};

} // namespace Norvane::dsp
