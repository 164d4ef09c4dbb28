// ns per sample of one PolyBLEP oscillator (phase generator, square, post filter) on 44-frame
// blocks: free running without FM (the four-lane ramp and square), with FM (four-lane square,
// per-sample increments), and as hard-sync slave without and with FM. The slave modes include
// the master's phase generator that drives them.

#include "dsp/PolyBlepPhaseGen.h"
#include "dsp/PolyBlepPostFilter.h"
#include "dsp/PolyBlepSquare.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>

namespace {

using namespace Norvane::dsp;
using PhaseGen = PolyBlepPhaseGenBase<1>;
using Square = PolyBlepSquareBase<1>;

constexpr uint32_t kBlock = 44;
constexpr float kRate = 44100.f;

struct alignas(16) Buffer {
  float v[kBlock] = {};
};

struct Oscillator {
  explicit Oscillator(bool sync, bool fm) : mSync(sync) {
    for (uint32_t j = 0; j < 5; ++j) {
      mMasterOut[j] = mMaster[j].v;
      mGenOut[j] = mGen[j].v;
    }
    mGenIn = {mMaster[2].v, mMaster[3].v, mMaster[4].v, mFm.v};
    mSquareIn = {mGen[0].v, mGen[1].v, mGen[2].v, mGen[3].v, mGen[4].v, nullptr};
    mShapePtr = mShape.v;
    for (uint32_t i = 0; i < kBlock; ++i)
      mFm.v[i] = 30.f * std::sin(0.1f * static_cast<float>(i));

    mMasterGen.SetParameterPlain(PhaseGen::kOn, 1.f);
    mMasterGen.SetParameterPlain(PhaseGen::kFrequency, 311.f);
    mMasterGen.SetParameterPlain(PhaseGen::kHSMaster, 1.f);
    mOsc.SetParameterPlain(PhaseGen::kOn, 1.f);
    mOsc.SetParameterPlain(PhaseGen::kFrequency, 740.f);
    mOsc.SetParameterPlain(PhaseGen::kHSSlave, sync ? 1.f : 0.f);
    mOsc.SetParameterPlain(PhaseGen::kFMOn, fm ? 1.f : 0.f);
    mSquare.SetParameterPlain(Square::kOn, 1.f);
    mSquare.SetParameterPlain(Square::kAAOn, 1.f);
    mSquare.SetParameterPlain(Square::kPulseWidth, 0.35f);
    mSquare.SetParameterPlain(Square::kHSSlave, sync ? 1.f : 0.f);
    mSquare.SetParameterPlain(Square::kFMOn, fm ? 1.f : 0.f);
    mPost.SetParameterPlain(PolyBlepPostFilter::kOn, 1.f);
    for (Module* m : {static_cast<Module*>(&mMasterGen), static_cast<Module*>(&mOsc), static_cast<Module*>(&mSquare),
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
    ProcessContext s = base.WithChannels(mSquareIn.data(), 6, &mShapePtr, 1);
    RunChild(mSquare, s);
    ProcessContext p = base.WithChannels(&mShapePtr, 1, &mShapePtr, 1);
    RunChild(mPost, p);
  }

  bool mSync;
  PhaseGen mMasterGen, mOsc;
  Square mSquare;
  PolyBlepPostFilter mPost;
  std::array<Buffer, 5> mMaster, mGen;
  Buffer mFm, mShape;
  std::array<float*, 5> mMasterOut{}, mGenOut{};
  std::array<float*, 4> mGenIn{};
  std::array<float*, 6> mSquareIn{};
  float* mShapePtr = nullptr;
};

void Run(benchmark::State& state, bool sync, bool fm) {
  Norvane::Test::DenormalFlushScope ftz;
  Oscillator osc(sync, fm);
  for (auto _ : state) {
    osc.Block();
    benchmark::DoNotOptimize(osc.mShape.v);
  }
  state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Oscillator_Free(benchmark::State& state) { Run(state, false, false); }
void BM_Oscillator_FreeFM(benchmark::State& state) { Run(state, false, true); }
void BM_Oscillator_Slave(benchmark::State& state) { Run(state, true, false); }
void BM_Oscillator_SlaveFM(benchmark::State& state) { Run(state, true, true); }
BENCHMARK(BM_Oscillator_Free);
BENCHMARK(BM_Oscillator_FreeFM);
BENCHMARK(BM_Oscillator_Slave);
BENCHMARK(BM_Oscillator_SlaveFM);

} // namespace
