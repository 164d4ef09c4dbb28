#pragma once

// The engine's modulation section: the 8 x 30 modulation matrix, an envelope follower on the
// modulator signal (source 0) and one LFO per voice (source 1). Every block it runs the follower
// and the LFOs of the sounding voices, scales them by their level destinations and lets the
// matrix recompute what the carrier, the vocoder and the effects read. It also keeps the
// sounding and held voices and the reference voice that feeds the global destinations.
//
// Inputs: 0-1 the modulator signal (a missing right channel is replaced by the left). No outputs.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/EnvFollower.h"
#include "dsp/LFO.h"
#include "dsp/ModuleContainer.h"
#include "dsp/PolyModulations.h"
#include "engine/FixedList.h"
#include "engine/ModuleCloner.h"

#include <cstdint>
#include <span>

namespace Norvane::Processor {

using LFOCloner = engine::ModuleCloner<dsp::LFO, 57, 1, 0>;

class ModulationsManager : public dsp::ModuleContainer<dsp::ModulationMatrix, dsp::EnvFollower, LFOCloner> {
  using Base = dsp::ModuleContainer<dsp::ModulationMatrix, dsp::EnvFollower, LFOCloner>;

public:
  static constexpr uint32_t kVoices = 57;
  static constexpr uint32_t kSources = dsp::ModulationMatrix::kSources;
  static constexpr uint32_t kDestinations = dsp::ModulationMatrix::kDestinations;

  // Local ids of the children's ranges.
  static constexpr uint32_t kFirstAmountId = 0;
  static constexpr uint32_t kFirstRouteFlagId = dsp::ModulationMatrix::kRoutes; // 240 + s + 8d
  static constexpr uint32_t kFirstFollowerId = kOffsets[1];                     // 480
  static constexpr uint32_t kFirstLfoId = kOffsets[2];                          // 492

  // Own parameters (local ids 517-523).
  enum OwnParam : uint32_t {
    kEnvFollowerEnable = 0,
    kLfoEnable,
    kControlsEnable,
    kEnvFollowerInputGain,
    kLfoInternalRateSyncedType,
    kLfoInternalCycleMode,
    kLfoRetrig,
    kOwnParamCount
  };
  static constexpr uint32_t kParamCount = Base::kChildParamCount + kOwnParamCount;
  static constexpr uint32_t kFirstOwnId = Base::kChildParamCount; // 517

  // Destinations this module reads itself.
  static constexpr uint32_t kLfoLevelDestination = 1;
  static constexpr uint32_t kFollowerLevelDestination = 29;

  ModulationsManager();

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  bool Process(dsp::ProcessContext& context) override;

  // A voice starts sounding (keyboard voices from the engine, pitch-track voices from the
  // carrier): it becomes the most recent sounding and held voice and the reference voice.
  // -1 and indices past the voices are ignored.
  void VoiceStarted(int32_t voice);
  // A voice has fallen silent: its per-voice matrix buffers are cleared and, when it was the
  // reference voice, the most recent sounding voice takes over.
  void VoiceEnded(int32_t voice);
  // The engine's part of a voice release: the voice leaves the held list and, when it was the
  // reference voice, the most recent held voice takes over.
  void VoiceReleased(int32_t voice);

  // Re-configures a parameter (own, follower or LFO) and marks it changed. Other ids are ignored.
  // Throws CException for an unknown mapping kind.
  void ConfigureParameter(uint32_t id, int32_t kind, float min, float max, float a, float b, bool reversed);

  dsp::ModulationMatrix& GetMatrix() { return GetChild<0>(); }
  dsp::EnvFollower& GetEnvFollower() { return GetChild<1>(); }
  LFOCloner& GetLfos() { return GetChild<2>(); }

  // Matrix access for the engine and the carrier.
  std::span<float> GetVoiceSourceBuffer(uint32_t voice, uint32_t source) {
    return GetMatrix().GetVoiceSourceBuffer(voice, source);
  }
  std::span<float> GetSourceBuffer(uint32_t source) { return GetMatrix().GetSourceBuffer(source); }
  std::span<float> GetVoiceDestinationBuffer(uint32_t voice, uint32_t destination) {
    return GetMatrix().GetVoiceDestinationBuffer(voice, destination);
  }
  std::span<float> GetDestinationBuffer(uint32_t destination) { return GetMatrix().GetDestinationBuffer(destination); }
  float GetTotalAmount(uint32_t destination) { return GetMatrix().GetTotalAmount(destination); }
  bool IsDestinationModulated(uint32_t destination) { return GetMatrix().IsDestinationModulated(destination); }
  uint32_t GetChangedSources() { return GetMatrix().GetChangedSources(); }
  void SetSourceChanged(uint32_t source) { GetMatrix().SetSourceChanged(source); }
  void SetSourceGlobal(uint32_t source, bool global) { GetMatrix().SetSourceGlobal(source, global); }
  void SetReferenceVoice(int32_t voice);
  int32_t GetReferenceVoice() const { return mReference; }

  std::span<const int32_t> GetSoundingVoices() const { return mSounding.View(); }
  std::span<const int32_t> GetHeldVoices() const { return mHeld.View(); }
  float GetInputGain() const { return mInputGain; }
  // The modulator's mono level of the last block ((|left| + |right|) / 2), and the follower's
  // output after the input gain and the level rule.
  const float* GetMonoInput() const { return mMonoInput; }
  const float* GetFollowerOutput() const { return mFollowerOutput; }

private:
  void ApplyEnable(uint32_t ownIndex);
  bool IsOwnOn(uint32_t ownIndex) { return mParams[ownIndex].GetNormalized() > 0.5f; }
  static bool IsValidVoice(int32_t voice) { return voice >= 0 && voice < static_cast<int32_t>(kVoices); }

  // LFO channel lists: 58 sets of 3 inputs and 2 outputs (set 57 the global one).
  float* mLfoInputs[(kVoices + 1) * 3] = {};
  float* mLfoOutputs[(kVoices + 1) * 2] = {};
  engine::FixedList<int32_t, kVoices> mSounding;
  engine::FixedList<int32_t, kVoices> mHeld;
  int32_t mReference = 0;
  float mInputGain = 1.f;
  // The two work buffers (mono level and follower output), one block each.
  dsp::AlignedFloatBuffer mWork;
  float* mMonoInput = nullptr;
  float* mFollowerOutput = nullptr;
  uint32_t mWorkLength = 0;
  // The state each enable last applied to its routes (-1 none yet): later updates apply an enable
  // only when its state really changes, so a re-prepare keeps the route flags the host set.
  int8_t mAppliedEnable[3] = {-1, -1, -1};
};

} // namespace Norvane::Processor
