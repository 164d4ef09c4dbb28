#pragma once

// The two channels of the stereo vocoder run their children side by side: the same module of
// both channels in one loop, so that the recursions of the two, each a chain of dependent
// operations sample after sample, overlap instead of following one another. Each channel still
// goes through its own arithmetic in its own order.

#include "dsp/Module.h"

#include <array>
#include <cstddef>

namespace Norvane::Processor {

// Runs child k on context k as dsp::RunChild runs each (update, process when the update agreed
// and the channels fit, then clear the first-block and changed flags), with `together`
// processing all of them when all are ready.
template <size_t N, class Together>
void RunChildrenTogether(const std::array<dsp::Module*, N>& children, const std::array<dsp::ProcessContext*, N>& contexts,
                         Together together) {
  std::array<bool, N> ready;
  bool all = true;
  for (size_t k = 0; k < N; ++k) {
    dsp::Module& child = *children[k];
    const dsp::ProcessContext& context = *contexts[k];
    ready[k] = child.UpdateParameters(*contexts[k]) && context.mNbInputs <= child.mNbInputs &&
               context.mNbOutputs <= child.mNbOutputs;
    all = all && ready[k];
  }
  if (all)
    together();
  for (size_t k = 0; k < N; ++k) {
    if (!ready[k])
      continue;
    if (!all)
      children[k]->Process(*contexts[k]);
    children[k]->mFirstBlock = false;
    children[k]->SetParametersChanged(false);
  }
}

template <class Together>
void RunChildPair(dsp::Module& a, dsp::ProcessContext& ca, dsp::Module& b, dsp::ProcessContext& cb, Together together) {
  RunChildrenTogether<2>({&a, &b}, {&ca, &cb}, together);
}

// Steps two per-sample runners frame by frame, one after the other (their Step, or the member
// function given); inlined, so that the runners' state stays in registers.
template <class T>
[[gnu::always_inline]] inline void StepTogether(T& a, T& b, uint32_t frames, void (T::*step)(uint32_t) = &T::Step) {
  for (uint32_t n = 0; n < frames; ++n) {
    (a.*step)(n);
    (b.*step)(n);
  }
}

} // namespace Norvane::Processor
