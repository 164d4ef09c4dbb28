#pragma once

// Drives oscillator modules block by block as their parent does (update, process, flags
// cleared) over buffers the rig owns, and measures the signals they render.

#include "dsp/Module.h"
#include "dsp/ProcessContext.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace Norvane::Test {

class OscillatorRig {
public:
  static constexpr int kNone = -1; // a null entry in a channel list

  explicit OscillatorRig(uint32_t blockSize) : mBlockSize(blockSize) {}

  // A new block-sized buffer of zeros; returns its id.
  int Buffer() {
    mBuffers.emplace_back(mBlockSize, 0.f);
    return static_cast<int>(mBuffers.size() - 1);
  }
  float* Data(int id) { return mBuffers[static_cast<size_t>(id)].data(); }

  // Runs `module` in each block, after the stages added before it.
  void Add(dsp::Module& module, std::vector<int> inputs, std::vector<int> outputs) {
    Stage stage{&module, std::move(inputs), std::move(outputs), {}, {}};
    stage.inPtrs.resize(stage.inputs.size());
    stage.outPtrs.resize(stage.outputs.size());
    mStages.push_back(std::move(stage));
  }

  void Prepare(float sampleRate, uint32_t preparedBlock = 0) {
    for (Stage& stage : mStages)
      stage.module->Prepare(sampleRate, preparedBlock == 0 ? mBlockSize : preparedBlock);
  }

  // One block of `frames` (at most the block size) through every stage.
  void Block(uint32_t frames) {
    for (Stage& stage : mStages) {
      // The pointer lists were sized by Add: a block allocates nothing.
      for (size_t j = 0; j < stage.inputs.size(); ++j)
        stage.inPtrs[j] = stage.inputs[j] == kNone ? nullptr : Data(stage.inputs[j]);
      for (size_t j = 0; j < stage.outputs.size(); ++j)
        stage.outPtrs[j] = stage.outputs[j] == kNone ? nullptr : Data(stage.outputs[j]);
      dsp::ProcessContext context = dsp::ProcessContext{}.WithChannels(
          stage.inPtrs.data(), static_cast<uint32_t>(stage.inPtrs.size()), stage.outPtrs.data(),
          static_cast<uint32_t>(stage.outPtrs.size()));
      context.mNbFrames = frames;
      dsp::RunChild(*stage.module, context);
    }
  }
  void Block() { Block(mBlockSize); }

  // Runs blocks for `total` frames and returns what buffer `id` held after each. `beforeBlock`
  // receives the first frame of each block and its length (to fill input buffers).
  std::vector<float> Record(int id, uint32_t total, const std::function<void(uint32_t, uint32_t)>& beforeBlock = {}) {
    std::vector<float> recorded;
    recorded.reserve(total);
    for (uint32_t start = 0; start < total; start += mBlockSize) {
      const uint32_t frames = total - start < mBlockSize ? total - start : mBlockSize;
      if (beforeBlock)
        beforeBlock(start, frames);
      Block(frames);
      recorded.insert(recorded.end(), Data(id), Data(id) + frames);
    }
    return recorded;
  }

private:
  struct Stage {
    dsp::Module* module;
    std::vector<int> inputs;
    std::vector<int> outputs;
    std::vector<float*> inPtrs;
    std::vector<float*> outPtrs;
  };

  uint32_t mBlockSize;
  std::vector<std::vector<float>> mBuffers;
  std::vector<Stage> mStages;
};

// Mean power of the sinusoid at `frequency` in x (sample rate fs), by Goertzel's recurrence:
// amplitude^2 / 2 for a sine, the squared value for DC.
inline double ComponentPower(const std::vector<float>& x, double frequency, double fs) {
  const double w = 2.0 * std::numbers::pi * frequency / fs;
  const double c = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (float v : x) {
    const double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double re = s1 - s2 * std::cos(w);
  const double im = s2 * std::sin(w);
  const double n = static_cast<double>(x.size());
  const double magnitude2 = (re * re + im * im) / (n * n);
  return frequency == 0.0 ? magnitude2 : 2.0 * magnitude2;
}

struct AliasMeasure {
  double harmonic; // power in DC and the harmonics below half the sample rate
  double alias;    // everything else
  double RatioDb() const { return 10.0 * std::log10(harmonic / alias); }
};

// x must hold whole cycles of f0, so that every harmonic and every alias falls on its own bin.
inline AliasMeasure MeasureAliasing(const std::vector<float>& x, double f0, double fs) {
  double total = 0.0;
  for (float v : x)
    total += static_cast<double>(v) * v;
  total /= static_cast<double>(x.size());
  double harmonic = ComponentPower(x, 0.0, fs);
  for (double f = f0; f < fs / 2.0; f += f0)
    harmonic += ComponentPower(x, f, fs);
  return {harmonic, total - harmonic};
}

// Frequency from the rising zero crossings (linearly interpolated) of x.
inline double MeasureFrequency(const std::vector<float>& x, double fs) {
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.f && x[i] >= 0.f) {
      const double t = static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
      if (crossings == 0)
        first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings < 2 ? 0.0 : (crossings - 1) * fs / (last - first);
}

} // namespace Norvane::Test
