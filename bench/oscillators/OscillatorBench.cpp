// ns per sample of one PolyBLEP oscillator (phase generator, square, saw or triangle, post
// filter) on 44-frame blocks: free running without FM (the four-lane ramp and shape), with FM
// (four-lane shape, per-sample increments), and as hard-sync slave without and with FM. The
// slave modes include the master's phase generator that drives them.

#include "dsp/PolyBlepPhaseGen.h"
#include "dsp/PolyBlepPostFilter.h"
#include "dsp/PolyBlepSaw.h"
#include "dsp/PolyBlepSquare.h"
#include "dsp/PolyBlepTriangle.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace {

using namespace Norvane::dsp;
using PhaseGen = PolyBlepPhaseGenBase<1>;
using Square = PolyBlepSquareBase<1>;
using Saw = PolyBlepSawBase<1>;
using Triangle = PolyBlepTriangleBase<1>;

constexpr uint32_t kBlock = 44;
constexpr float kRate = 44100.f;

struct alignas(16) Buffer {
  float v[kBlock] = {};
};

template <class Shape>
struct Oscillator {
  explicit Oscillator(bool sync, bool fm) : mSync(sync) {
    for (uint32_t j = 0; j < 5; ++j) {
      mMasterOut[j] = mMaster[j].v;
      mGenOut[j] = mGen[j].v;
    }
    mGenIn = {mMaster[2].v, mMaster[3].v, mMaster[4].v, mFm.v};
    mShapeIn = {mGen[0].v, mGen[1].v, mGen[2].v, mGen[3].v, mGen[4].v, nullptr};
    mShapePtr = mOut.v;
    for (uint32_t i = 0; i < kBlock; ++i)
      mFm.v[i] = 30.f * std::sin(0.1f * static_cast<float>(i));

    mMasterGen.SetParameterPlain(PhaseGen::kOn, 1.f);
    mMasterGen.SetParameterPlain(PhaseGen::kFrequency, 311.f);
    mMasterGen.SetParameterPlain(PhaseGen::kHSMaster, 1.f);
    mOsc.SetParameterPlain(PhaseGen::kOn, 1.f);
    mOsc.SetParameterPlain(PhaseGen::kFrequency, 740.f);
    mOsc.SetParameterPlain(PhaseGen::kHSSlave, sync ? 1.f : 0.f);
    mOsc.SetParameterPlain(PhaseGen::kFMOn, fm ? 1.f : 0.f);
    mShape.SetParameterPlain(Shape::kOn, 1.f);
    mShape.SetParameterPlain(Shape::kAAOn, 1.f);
    if constexpr (Shape::kNbInputs == 6)
      mShape.SetParameterPlain(Shape::kPulseWidth, 0.35f);
    mShape.SetParameterPlain(Shape::kHSSlave, sync ? 1.f : 0.f);
    mShape.SetParameterPlain(Shape::kFMOn, fm ? 1.f : 0.f);
    mPost.SetParameterPlain(PolyBlepPostFilter::kOn, 1.f);
    for (Module* m : {static_cast<Module*>(&mMasterGen), static_cast<Module*>(&mOsc), static_cast<Module*>(&mShape),
                      static_cast<Module*>(&mPost)})
      m->Prepare(kRate, kBlock);
  }

  void Block() {
    ProcessContext base;
    base.mNbFrames = kBlock;
    if (mSync) {
      ProcessContext c = base.WithChannels(nullptr, 0, mMasterOut.data(), 5);
      RunChild(mMasterGen, c);
    }
    ProcessContext g = base.WithChannels(mGenIn.data(), 4, mGenOut.data(), 5);
    RunChild(mOsc, g);
    ProcessContext s = base.WithChannels(mShapeIn.data(), Shape::kNbInputs, &mShapePtr, 1);
    RunChild(mShape, s);
    ProcessContext p = base.WithChannels(&mShapePtr, 1, &mShapePtr, 1);
    RunChild(mPost, p);
  }

  bool mSync;
  PhaseGen mMasterGen, mOsc;
  Shape mShape;
  PolyBlepPostFilter mPost;
  std::array<Buffer, 5> mMaster, mGen;
  Buffer mFm, mOut;
  std::array<float*, 5> mMasterOut{}, mGenOut{};
  std::array<float*, 4> mGenIn{};
  std::array<float*, 6> mShapeIn{};
  float* mShapePtr = nullptr;
};

template <class Shape>
void Run(benchmark::State& state, bool sync, bool fm) {
  Norvane::Test::DenormalFlushScope ftz;
  Oscillator<Shape> osc(sync, fm);
  for (auto _ : state) {
    osc.Block();
    benchmark::DoNotOptimize(osc.mOut.v);
  }
  state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Oscillator_Free(benchmark::State& state) { Run<Square>(state, false, false); }
void BM_Oscillator_FreeFM(benchmark::State& state) { Run<Square>(state, false, true); }
void BM_Oscillator_Slave(benchmark::State& state) { Run<Square>(state, true, false); }
void BM_Oscillator_SlaveFM(benchmark::State& state) { Run<Square>(state, true, true); }
BENCHMARK(BM_Oscillator_Free);
BENCHMARK(BM_Oscillator_FreeFM);
BENCHMARK(BM_Oscillator_Slave);
BENCHMARK(BM_Oscillator_SlaveFM);

void BM_Saw_Free(benchmark::State& state) { Run<Saw>(state, false, false); }
void BM_Saw_FreeFM(benchmark::State& state) { Run<Saw>(state, false, true); }
void BM_Saw_Slave(benchmark::State& state) { Run<Saw>(state, true, false); }
void BM_Saw_SlaveFM(benchmark::State& state) { Run<Saw>(state, true, true); }
BENCHMARK(BM_Saw_Free);
BENCHMARK(BM_Saw_FreeFM);
BENCHMARK(BM_Saw_Slave);
BENCHMARK(BM_Saw_SlaveFM);

void BM_Triangle_Free(benchmark::State& state) { Run<Triangle>(state, false, false); }
void BM_Triangle_FreeFM(benchmark::State& state) { Run<Triangle>(state, false, true); }
void BM_Triangle_Slave(benchmark::State& state) { Run<Triangle>(state, true, false); }
void BM_Triangle_SlaveFM(benchmark::State& state) { Run<Triangle>(state, true, true); }
BENCHMARK(BM_Triangle_Free);
BENCHMARK(BM_Triangle_FreeFM);
BENCHMARK(BM_Triangle_Slave);
BENCHMARK(BM_Triangle_SlaveFM);

} // namespace
