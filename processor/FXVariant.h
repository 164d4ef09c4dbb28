#pragma once

// One effect slot: a module variant over a pass-through and eleven effects, one running at a
// time. The slot adds "Dry_Wet", which drives the wet amount of every type at once,
// "StereoPan_LFOSimple_RateType" for the stereo pan's LFO (free, or synced straight, triplet or
// dotted), ranges retuned for the slot, copy on bypass, and a cleared compressor meter on bypass.
//
// Slot-local ids: 0 pass-through, 1-18 reverb, 19-31 delay, 32-47 chorus, 48-65 flanger, 66-97
// phaser, 98-104 overdrive, 105-127 compressor, 128-143 bit crusher, 144-161 multimode filter,
// 162-189 equaliser, 190-226 stereo pan with dry/wet, then 227-233 the slot's own. 71 inputs:
// the stereo audio, then each type's modulation inputs in type order.

#include "dsp/BitCrusher.h"
#include "dsp/Chorus.h"
#include "dsp/Compressor.h"
#include "dsp/Delay.h"
#include "dsp/Flanger.h"
#include "dsp/MultiModeFilterPresetChromaluneFX.h"
#include "dsp/ParamEq.h"
#include "dsp/Phaser.h"
#include "dsp/Reverb.h"
#include "dsp/StereoPan.h"
#include "dsp/TubeScreamer808.h"
#include "engine/IOSubset.h"
#include "engine/ModuleVariant.h"
#include "engine/WithDryWet.h"
#include "processor/BypassedModule.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Norvane::Processor {

using BitCrusherSlot = engine::IOSubset<dsp::BitCrusher, 10, 2>;
using StereoPanSlot = engine::WithDryWet<dsp::StereoPan, 0, 2>;

using FXVariantBase =
    engine::ModuleVariant<2, 2, std::integer_sequence<uint32_t, 1, 9, 8, 3, 3, 4, 4, 6, 8, 3, 16, 4>, BypassedModule,
                          dsp::Reverb, dsp::Delay, dsp::Chorus, dsp::Flanger, dsp::Phaser, dsp::TubeScreamer808,
                          dsp::Compressor, BitCrusherSlot, dsp::MultiModeFilterPresetChromaluneFX, dsp::ParamEq<5>,
                          StereoPanSlot>;

class FXVariant : public FXVariantBase {
public:
  enum Type : uint32_t {
    kBypassed = 0,
    kReverb,
    kDelay,
    kChorus,
    kFlanger,
    kPhaser,
    kTubeScreamer,
    kCompressor,
    kBitCrusher,
    kMultiModeFilter,
    kParamEq,
    kStereoPan,
    kTypeCountOfSlot
  };
  enum SlotParam : uint32_t { kDryWet = kVariantParamCount, kStereoPanRateType };

  static constexpr uint32_t kParamCount = FXVariantBase::kParamCount + 2;
  static constexpr uint32_t kDryWetId = kChildParamCount + kDryWet;
  static constexpr uint32_t kStereoPanRateTypeId = kChildParamCount + kStereoPanRateType;
  // The ids "Dry_Wet" drives, in the order it drives them.
  static constexpr uint32_t kDryWetLinks[] = {16, 98, 32, 91, 21, 48, 128, 106, 156, 163, 226};
  // The stereo pan's LFO switches that the rate type sets, and the compressor's meter.
  static constexpr uint32_t kStereoPanMidiSyncId = 191;
  static constexpr uint32_t kStereoPanRateSyncedTypeId = 195;
  static constexpr uint32_t kCompressorGainReductionId = 118;
  // First slot-local id of each type.
  static constexpr uint32_t FirstIdOf(uint32_t type) { return kOffsets[type]; }

  explicit FXVariant(std::string name);

  bool SetParameter(uint32_t index, float normalized) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;

private:
  void Retune();
};

} // namespace Norvane::Processor
