#pragma once

// One channel of the vocoder: preamps, sixteen analysis bands with their followers, the patch
// bay, sixteen VCAs and the synthesis bank, plus the unvoiced path (hiss/buzz discriminator,
// shaped and gated noise, HF channel) and the inverting DC-blocked output stage.
//
// Inputs: 0 carrier, 1 modulator, 2-9 modulations (rectifier attack and release, noise balance,
// shift, width, carrier level, program level, sample hold). Outputs: 0 the vocoded channel,
// 1 the amplified carrier, 2 the amplified modulator.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/ModuleContainer.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/Smoothers.h"
#include "processor/AnalyzerFilterBank.h"
#include "processor/AnalyzerRectifiers.h"
#include "processor/NoiseShapingFilter.h"
#include "processor/PatchBay.h"
#include "processor/Preamps.h"
#include "processor/SynthesizerFilterBank.h"
#include "processor/SynthesizerVCABank.h"
#include "processor/VCAGate.h"
#include "processor/VoicingDetectors.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace Norvane::Processor {

using BodeDozadazMonoChildren =
    dsp::ModuleContainer<Preamp, PreampAnalyzer, AnalyzerFilterBank, AnalyzerRectifiers, SynthesizerVCABank,
                         SynthesizerFilterBank, HissBuzzDiscriminator, NoiseCarrierBalance, dsp::NoiseGenerator,
                         CarrierPreamp, HFChannel, PatchBay>;

class BodeDozadazMono : public BodeDozadazMonoChildren {
public:
  // Child ids.
  static constexpr uint32_t kPreampId = kOffsets[0];
  static constexpr uint32_t kAnalyzerBankId = kOffsets[2];
  static constexpr uint32_t kRectifiersId = kOffsets[3];
  static constexpr uint32_t kSynthesisBankId = kOffsets[5];
  static constexpr uint32_t kDiscriminatorId = kOffsets[6];
  static constexpr uint32_t kBalanceId = kOffsets[7];
  static constexpr uint32_t kNoiseId = kOffsets[8];
  static constexpr uint32_t kCarrierPreampId = kOffsets[9];
  static constexpr uint32_t kHFChannelId = kOffsets[10];
  static constexpr uint32_t kPatchBayId = kOffsets[11];
  // Own parameters.
  static constexpr uint32_t kNoiseLevel = 0;
  static constexpr uint32_t kNoiseGateAttack = 1;
  static constexpr uint32_t kNoiseGateRelease = 2;
  static constexpr uint32_t kHFAttack = 3;
  static constexpr uint32_t kHFRelease = 4;
  static constexpr uint32_t kBuzzSwitched = 5;
  static constexpr uint32_t kUnvoicedMode = 6;
  static constexpr uint32_t kOwnParamCount = 7;
  static constexpr uint32_t kParamCount = kChildParamCount + kOwnParamCount;
  static constexpr uint32_t kBuffers = 43;
  static constexpr float kFixedGateAttack = 1591.5494f;
  static constexpr float kFixedGateRelease = 17.683884f;

  explicit BodeDozadazMono(std::string name = std::string());

  Preamp& GetPreamp() { return GetChild<0>(); }
  AnalyzerRectifiers& GetRectifiers() { return GetChild<3>(); }
  SynthesizerFilterBank& GetSynthesisBank() { return GetChild<5>(); }
  HissBuzzDiscriminator& GetDiscriminator() { return GetChild<6>(); }
  NoiseCarrierBalance& GetBalance() { return GetChild<7>(); }
  dsp::NoiseGenerator& GetNoiseGenerator() { return GetChild<8>(); }
  CarrierPreamp& GetCarrierPreamp() { return GetChild<9>(); }
  HFChannel& GetHFChannel() { return GetChild<10>(); }
  PatchBay& GetPatchBay() { return GetChild<11>(); }
  VCAGate& GetCarrierGate() { return mCarrierGate; }
  VCAGate& GetNoiseGate() { return mNoiseGate; }

  // Readings after each block.
  float GetProgramOverload() { return GetPreamp().GetOverload(); }
  float GetCarrierOverload() { return GetCarrierPreamp().GetOverload(); }
  float GetNoiseGateCurrent() const { return mNoiseGate.GetLastGateCurrent(); }
  // How voiced the modulator is, 0 (hiss) to 1 (buzz); 1 after a reset.
  float GetBuzz() const { return mBuzz; }
  std::span<const float, 16> GetBandValues() { return GetRectifiers().GetBlockValues(); }
  // The constant -15 that holds the carrier gate open (valid after Prepare).
  const float* GetOpenControl() const { return mOpenControl; }

  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool markChanged) override;
  bool UpdateParameters(dsp::ProcessContext& context) override;
  bool Process(dsp::ProcessContext& context) override;
  // Two channels' blocks, step by step as Process runs each, the scalar recursions of both
  // (preamps, voicing detectors, HF channels, noise, gates, balance, output stage) in one loop.
  // No output of one may be an input or output of the other.
  static void ProcessPair(BodeDozadazMono& a, dsp::ProcessContext& ca, BodeDozadazMono& b, dsp::ProcessContext& cb);

private:
  struct Wiring;
  struct NoiseHighPass;
  struct OutputStage;
  // The buzz value follows the discriminator, once per block.
  void TrackBuzz();
  // Whether the preamps' host buffers let them share a loop with each other and the noise.
  bool HostBuffersApart(const Wiring& wiring, uint32_t frames) const;
  // The analysis bank, followers, patch bay, VCAs and synthesis bank.
  void RunBands(const Wiring& wiring);

  NoiseShapingFilter mNoiseShaping;
  // Noise high-pass (2300 Hz), normalised biquad.
  float mNb0 = 0.f, mNb1 = 0.f, mNb2 = 0.f, mNa1 = 0.f, mNa2 = 0.f;
  float mNx1 = 0.f, mNx2 = 0.f, mNy1 = 0.f, mNy2 = 0.f;
  // Output high-pass (1.6 Hz).
  float mOb0 = 0.f, mOb1 = 0.f, mOa1 = 0.f;
  float mOx1 = 0.f, mOy1 = 0.f;
  uint32_t mBlockSize = 0;
  VCAGate mCarrierGate{"VCAGate"};
  VCAGate mNoiseGate{"VCAGate"};
  dsp::AlignedFloatBuffer mScratch;
  float* mNoise = nullptr;
  float* mBalance[2] = {};
  std::array<float*, 16> mBands{};
  std::array<float*, 16> mVcaOut{};
  float* mSynthesis = nullptr;
  float* mControl[2] = {};
  float* mAnalyzed = nullptr;
  float* mHF = nullptr;
  float* mCarrierGated = nullptr;
  float* mNoiseGated = nullptr;
  float* mOpenControl = nullptr;
  dsp::SmootherLPF mBuzzAttack{0.005, 1};
  dsp::SmootherLPF mBuzzRelease{0.75, 1};
  // Kept for "NoiseLevel", which is stored but shapes nothing.
  dsp::SmootherLPF mNoiseLevelSmoother{0.1, 1};
  float mBuzz = 0.f;
  float mNoiseGateAttack = 0.f;
  float mNoiseGateRelease = 0.f;
  float mHFAttack = 0.f;
  float mHFRelease = 0.f;
  int32_t mGateTimingMode = 0;
  bool mBuzzSwitched = true;
};

} // namespace Norvane::Processor
