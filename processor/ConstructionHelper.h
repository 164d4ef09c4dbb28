#pragma once

// The first layer of the engine: the root container over the engine's six children, in the
// order that fixes the processor's parameter ids, with the first 65 engine-level parameters
// behind them, and the microtuning client the voices retune through.

#include "dsp/ModuleContainer.h"
#include "engine/IAftertouchAndMPEManager.h"
#include "engine/IVoiceManager.h"
#include "engine/TuningClient.h"
#include "processor/EngineParameters.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace Norvane::Platform::Mts {
struct Binding;
}

namespace Norvane::Processor::details {

// What the children need of the engine when they are built. The facets must exist (be
// constructed) before the root: children keep references to them.
struct EngineFacets {
  engine::KeyboardVoiceManager& mVoices;
  engine::KeyboardMPEManager& mExpression;
  // The microtuning library to register with; null for the process-wide one.
  const Platform::Mts::Binding* mTuningLibrary = nullptr;
};

template <uint32_t NbValuePackets, uint32_t NbDataPackets, uint32_t Reserved, class Modulator, class Modulations,
          class Chords, class CarrierT, class Vocoder, class Effects>
class ConstructionHelper : public dsp::ModuleContainer<Modulator, Modulations, Chords, CarrierT, Vocoder, Effects> {
  using Root = dsp::ModuleContainer<Modulator, Modulations, Chords, CarrierT, Vocoder, Effects>;

public:
  enum Child : uint32_t { kModulator = 0, kModulations, kChords, kCarrier, kVocoder, kEffects };
  // The first engine-level id (2314): every id below belongs to a child.
  static constexpr uint32_t kFirstEngineId = Root::kChildParamCount;
  static constexpr uint32_t kParamCount = Root::kChildParamCount + EngineParam::kCount;

  // Children are built from the last to the first; the carrier keeps a reference to the
  // modulations child, which is built after it and must only be stored until then.
  explicit ConstructionHelper(const EngineFacets& facets)
      : Root(
            std::string(), 0, 2,
            [&facets] {
              return Modulator(std::span<const uint8_t, engine::IVoiceManagerBase::kKeys>(
                  facets.mVoices.GetKeyDownCounts(), engine::IVoiceManagerBase::kKeys));
            },
            [] { return Modulations(); }, [] { return Chords(std::string("ChordGenerator")); },
            [this, &facets] {
              return CarrierT(this->template GetChild<kModulations>(), facets.mVoices,
                              facets.mExpression.GetPitchOffsets());
            },
            [] { return Vocoder(std::string("BodeDozadaz")); }, [] { return Effects(); }) {
    this->AddParameters(MakeFixedEngineParameters());
    this->AddParameters(MakeChannelEngineParameters());
    mTuningClient = facets.mTuningLibrary != nullptr ? std::make_unique<engine::TuningClient>(*facets.mTuningLibrary)
                                                     : std::make_unique<engine::TuningClient>();
  }

  Modulator& GetModulator() { return this->template GetChild<kModulator>(); }
  Modulations& GetModulations() { return this->template GetChild<kModulations>(); }
  Chords& GetChordGenerator() { return this->template GetChild<kChords>(); }
  CarrierT& GetCarrier() { return this->template GetChild<kCarrier>(); }
  Vocoder& GetVocoder() { return this->template GetChild<kVocoder>(); }
  Effects& GetEffects() { return this->template GetChild<kEffects>(); }

  // The engine-level parameter at index `index` of EngineParam.
  dsp::ModuleParam& EngineParameter(uint32_t index) { return this->GetParam(index); }
  float EnginePlain(uint32_t index) { return this->GetParam(index).GetPlain(); }
  float EngineNormalized(uint32_t index) { return this->GetParam(index).GetNormalized(); }

protected:
  // Deleting it deregisters the engine from the microtuning master.
  std::unique_ptr<engine::TuningClient> mTuningClient;
};

} // namespace Norvane::Processor::details
