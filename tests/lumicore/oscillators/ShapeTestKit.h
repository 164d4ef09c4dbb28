#pragma once

// Drives a PolyBLEP shape module (saw or triangle; a width input when the shape has six inputs)
// on crafted phase inputs in one block, or behind real phase generators (an optional hard-sync
// master, the oscillator's own generator, a post filter) block by block.

#include "dsp/PolyBlepPhaseGen.h"
#include "dsp/PolyBlepPostFilter.h"
#include "dsp/PolyBlepResiduals.h"

#include "tests/lumicore/oscillators/OscillatorRig.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace Norvane::Test {

inline constexpr float kShapeRate = 48000.f;
inline constexpr float kNoRestart = FLT_MAX;

struct ShapeSettings {
  bool aa = true;
  bool slave = false;
  bool fm = false;
  bool pwm = false;
  float width = 0.5f;
  float restartPhase = 0.f;
};

template <class Shape>
inline constexpr bool kHasWidth = Shape::kNbInputs == 6;

template <class Shape>
void ConfigureShape(Shape& shape, const ShapeSettings& s) {
  shape.SetParameterPlain(Shape::kOn, 1.f);
  shape.SetParameterPlain(Shape::kAAOn, s.aa ? 1.f : 0.f);
  shape.SetParameterPlain(Shape::kHSSlave, s.slave ? 1.f : 0.f);
  shape.SetParameterPlain(Shape::kFMOn, s.fm ? 1.f : 0.f);
  shape.SetParameterPlain(Shape::kHSPhase0, s.restartPhase);
  if constexpr (kHasWidth<Shape>) {
    shape.SetParameterPlain(Shape::kPWMOn, s.pwm ? 1.f : 0.f);
    shape.SetParameterPlain(Shape::kPulseWidth, s.width);
  }
}

// One block of crafted shape inputs (phase-generator outputs and a width).
struct ShapeInputs {
  std::vector<float> phase, increment, restart, toNext, since, width;

  explicit ShapeInputs(std::vector<float> phases, float inc = 0.01f)
      : phase(std::move(phases)), increment(phase.size(), inc), restart(phase.size(), 0.f),
        toNext(phase.size(), kNoRestart), since(phase.size(), kNoRestart), width(phase.size(), 0.5f) {}
};

// One restart seen from both sides: samples 0-2 lie 2.5, 1.5 and 0.5 samples before it (the
// phase arriving at `before`), samples 3-7 0.5 ... 4.5 samples after it (from `restartPhase`).
inline ShapeInputs RestartInputs(float before, float restartPhase, float increment) {
  const float toNext[3] = {2.5f, 1.5f, 0.5f};
  std::vector<float> phases(8);
  for (int i = 0; i < 3; ++i)
    phases[i] = dsp::PolyBlep::WrapPhase(before - increment * toNext[i]);
  for (int i = 0; i < 5; ++i)
    phases[3 + i] = dsp::PolyBlep::WrapPhase(restartPhase + increment * (0.5f + static_cast<float>(i)));
  ShapeInputs in(phases, increment);
  for (int i = 0; i < 3; ++i)
    in.toNext[i] = toNext[i];
  in.restart[3] = 1.f;
  for (int i = 0; i < 5; ++i)
    in.since[3 + i] = 0.5f + static_cast<float>(i);
  return in;
}

// Runs one shape over the crafted inputs in one block; `nbInputs` limits the context. The
// output starts as NaN so that unwritten samples show.
template <class Shape>
std::vector<float> RunShape(const ShapeSettings& settings, const ShapeInputs& in, uint32_t nbInputs = Shape::kNbInputs) {
  const auto n = static_cast<uint32_t>(in.phase.size());
  Shape shape;
  OscillatorRig rig(n);
  std::vector<int> inputs;
  const std::vector<float>* sources[6] = {&in.phase, &in.increment, &in.restart, &in.toNext, &in.since, &in.width};
  for (uint32_t j = 0; j < nbInputs; ++j) {
    inputs.push_back(rig.Buffer());
    std::copy(sources[j]->begin(), sources[j]->end(), rig.Data(inputs.back()));
  }
  const int out = rig.Buffer();
  std::fill_n(rig.Data(out), n, std::numeric_limits<float>::quiet_NaN());
  rig.Add(shape, inputs, {out});
  ConfigureShape(shape, settings);
  rig.Prepare(kShapeRate);
  rig.Block();
  return {rig.Data(out), rig.Data(out) + n};
}

struct ShapeVoiceSettings {
  float masterHz = 0.f; // 0: no master, the generator runs free
  float slaveHz = 1000.f;
  bool slaveIsMaster = false;
  bool fm = false;      // the generator reads its FM input
  bool shapeFm = false; // the shape's "FMOn"
  bool aa = true;
  bool pwm = false;
  float width = 0.5f;
  float restartPhase = 0.f;
  uint32_t block = 48;
  uint32_t preparedBlock = 0;
  std::function<float(uint32_t)> fmAt = {};    // FM in Hz on the oscillator, by sample
  std::function<float(uint32_t)> widthAt = {}; // input 5, by sample
};

// A master generator (optional), the oscillator's generator, its shape and a post filter.
template <class Shape>
struct ShapeVoice {
  using PhaseGen = dsp::PolyBlepPhaseGenBase<1>;

  explicit ShapeVoice(const ShapeVoiceSettings& s) : settings(s), rig(s.block) {
    for (int& id : m)
      id = rig.Buffer();
    for (int& id : g)
      id = rig.Buffer();
    fm = rig.Buffer();
    width = rig.Buffer();
    shape = rig.Buffer();
    filtered = rig.Buffer();
    const bool sync = s.masterHz != 0.f;
    if (sync)
      rig.Add(master, {}, {m[0], m[1], m[2], m[3], m[4]});
    rig.Add(gen, {m[2], m[3], m[4], fm}, {g[0], g[1], g[2], g[3], g[4]});
    if constexpr (kHasWidth<Shape>)
      rig.Add(osc, {g[0], g[1], g[2], g[3], g[4], width}, {shape});
    else
      rig.Add(osc, {g[0], g[1], g[2], g[3], g[4]}, {shape});
    rig.Add(post, {shape}, {filtered});
    master.SetParameterPlain(PhaseGen::kOn, 1.f);
    master.SetParameterPlain(PhaseGen::kFrequency, s.masterHz);
    master.SetParameterPlain(PhaseGen::kHSMaster, 1.f);
    gen.SetParameterPlain(PhaseGen::kOn, 1.f);
    gen.SetParameterPlain(PhaseGen::kFrequency, s.slaveHz);
    gen.SetParameterPlain(PhaseGen::kHSSlave, sync ? 1.f : 0.f);
    gen.SetParameterPlain(PhaseGen::kHSMaster, s.slaveIsMaster ? 1.f : 0.f);
    gen.SetParameterPlain(PhaseGen::kHSPhase0, s.restartPhase);
    gen.SetParameterPlain(PhaseGen::kFMOn, s.fm ? 1.f : 0.f);
    ConfigureShape(osc, {.aa = s.aa,
                         .slave = sync,
                         .fm = s.shapeFm,
                         .pwm = s.pwm,
                         .width = s.width,
                         .restartPhase = s.restartPhase});
    post.SetParameterPlain(dsp::PolyBlepPostFilter::kOn, 1.f);
    rig.Prepare(kShapeRate, s.preparedBlock);
  }

  // `frames` of buffer `id`, block by block.
  std::vector<float> Render(int id, uint32_t frames) {
    return rig.Record(id, frames, [this](uint32_t start, uint32_t n) {
      for (uint32_t i = 0; i < n; ++i) {
        rig.Data(fm)[i] = settings.fmAt ? settings.fmAt(start + i) : 0.f;
        rig.Data(width)[i] = settings.widthAt ? settings.widthAt(start + i) : settings.width;
      }
    });
  }

  ShapeVoiceSettings settings;
  PhaseGen master, gen;
  Shape osc;
  dsp::PolyBlepPostFilter post;
  OscillatorRig rig;
  int m[5], g[5], fm, width, shape, filtered;
};

inline float ClampUnitSigned(float x) { return std::min(std::max(x, -1.f), 1.f); }

} // namespace Norvane::Test
