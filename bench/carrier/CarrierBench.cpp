// The carrier alone at 48 kHz in 48-frame blocks: ns per frame with 1, 8 and 32 keyboard voices
// held (saw and triangle, both audible) and with the 25 pitch-track voices of a full chord
// added. Only the carrier's block is timed; the voice machinery and the modulations run once
// before timing.

#include "basictools/DenormalFlushScope.h"
#include "dsp/Observable.h"
#include "engine/ChordGenerator.h"
#include "tests/support/CarrierVoiceRig.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using Norvane::Processor::Carrier;
using Norvane::Test::CarrierVoiceRig;

void BM_Carrier(benchmark::State& state) {
  const auto keyboardVoices = static_cast<uint32_t>(state.range(0));
  const bool pitchTrack = state.range(1) != 0;
  Norvane::DenormalFlushScope flush;
  auto rig = std::make_unique<CarrierVoiceRig>(48000.f, 48);
  Carrier& carrier = rig->mCarrier;
  carrier.SetParameterPlain(15, 1.f); // oscillator 1 saw, oscillator 2 triangle
  carrier.SetParameter(20, 1.f);      // both at 0 dB
  carrier.SetParameter(21, 1.f);
  carrier.SetParameter(23, 0.3f); // some shaping
  carrier.SetParameterPlain(Carrier::kFirstOwnId + Carrier::kMasterTune, 440.f);
  Norvane::dsp::Observable<Norvane::engine::ChordGenerator> chords;
  if (pitchTrack) {
    chords.AddObserver(carrier);
    chords.SetParameter(Norvane::engine::ChordGenerator::kChordOn, 1.f);
    for (uint32_t key = 0; key <= 24; ++key)
      chords.SetParameter(Norvane::engine::ChordGenerator::kChordKey1 + key, 1.f);
    carrier.SetParameter(Carrier::kFirstOwnId + Carrier::kPitchTrack, 1.f);
    rig->mTrackedPitch = 150.f;
  }
  for (uint32_t n = 0; n < keyboardVoices; ++n)
    rig->Press(static_cast<uint8_t>(36 + n));
  rig->Blocks(10);

  for (auto _ : state) {
    rig->RunCarrier();
    benchmark::DoNotOptimize(rig->mOut[0][0]);
  }
  // Seconds per frame (shown with an "n" prefix: nanoseconds).
  state.counters["per_frame"] =
      benchmark::Counter(48.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["voices"] = static_cast<double>(carrier.GetRunList().size());
  if (pitchTrack)
    chords.RemoveObserver(carrier);
}

BENCHMARK(BM_Carrier)->ArgNames({"keyboard", "pitchtrack"})->Args({1, 0})->Args({8, 0})->Args({32, 0})->Args({32, 1});

} // namespace
