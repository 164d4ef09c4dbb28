#pragma once

// The routing matrix of S sources by D destinations over the route table: route amounts and
// on/off flags as module parameters, global and per-voice source and destination buffers, the
// marker in front of every destination, and incremental recomputation of the destinations.
//
// Layout: L is the buffer length (1 at control rate, the block size at audio rate) and H the
// header in front of every destination (1 float at control rate, 4 at audio rate so that
// audio-rate data starts 16-byte aligned). The float just before a destination's data is its
// marker: kModulationMarker while a route with a non-zero effective amount feeds it, else 0.
//
// Two instances exist (explicitly instantiated in the .cpp): the 8 x 30 modulation matrix at
// control rate over 57 voices and the 16 x 16 patch bay at audio rate over 2 voices.

#include "basictools/math/mapping/ParamMappingInfo.h"
#include "dsp/AlignedFloatBuffer.h"
#include "dsp/ModulationsBase.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace Norvane::dsp {

// 1.23456 in single precision (bits 0x3F9E0610).
inline constexpr float kModulationMarker = 1.23456f;

enum class ModulationRate : uint32_t { Control = 0, Audio = 1 };

// What an owner fixes at construction.
struct ModulationSetup {
  uint32_t mAlwaysChangingSources; // recomputed every block without being marked
  uint32_t mGlobalSources;         // one value for all voices
  uint32_t mGlobalDestinations;    // computed once for all voices (from the reference voice)
};

// The modulation matrix: LFO 1 and the envelope follower change every block; sources 0, 5 and
// 6 are global; destinations 2..7 and 18..29 are global.
inline constexpr ModulationSetup kModulationMatrixSetup{0x3u, 0x61u, 0x3FFC00FCu};
// The patch bay: every band changes every block; nothing is global.
inline constexpr ModulationSetup kPatchBaySetup{0xFFFFu, 0u, 0u};

// The amount mapping of both instances: linear over -1 .. 1.
MappingTools::ParamMappingInfo DefaultAmountMapping();

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy = DefaultModulationPolicy>
class PolyModulations : public ModulationsBase<S, D, Policy> {
  static_assert(V > 0 && V <= 64, "active voices are a 64-bit mask");
  static_assert(Rate <= 1, "0 control rate, 1 audio rate");
  using Base = ModulationsBase<S, D, Policy>;

public:
  static constexpr uint32_t kVoices = V;
  static constexpr bool kAudioRate = Rate == 1;
  static constexpr uint32_t kHeader = kAudioRate ? 4 : 1;
  static constexpr uint32_t kParamCount = 2 * Base::kRoutes;

  PolyModulations(const ModulationSetup& setup, std::string name = "Modulations",
                  const MappingTools::ParamMappingInfo& amountMapping = DefaultAmountMapping());
  // The source pointers point into the matrix's own buffers.
  PolyModulations(const PolyModulations&) = delete;
  PolyModulations& operator=(const PolyModulations&) = delete;

  // Module operations. Amount ids (0 .. P-1) go through the amount mapping, flag ids
  // (P .. 2P-1) switch routes on above 0.5; other ids and non-finite values change nothing.
  bool SetParameter(uint32_t index, float normalized) override;
  float GetParameter(uint32_t index) override;
  void GetParameterName(uint32_t index, ParamNameWriter& writer) override;
  uint32_t GetParameterCount() const override { return kParamCount; }
  void OnPrepare(float sampleRate, uint32_t blockSize) override;
  void OnReset(bool /*markChanged*/) override {}
  void ClearState() override {}
  bool UpdateParameters(ProcessContext& /*context*/) override { return true; }
  void SetParametersChanged(bool /*changed*/) override {}
  // Refreshes the markers of dirty destinations, then recomputes the dirty destinations and the
  // ones fed by a changed source with a non-zero amount (every destination when the frame count
  // differs from the previous block's).
  bool Process(ProcessContext& context) override;

  // True when the destination's marker is exactly kModulationMarker.
  virtual bool IsDestinationModulated(uint32_t destination) const;
  // Called by Process with the changed sources before they are reset.
  virtual void OnSourcesChanged(uint32_t /*changedSources*/) {}
  virtual void AppendSourceName(uint32_t source, ParamNameWriter& writer) const;
  virtual void AppendDestinationName(uint32_t destination, ParamNameWriter& writer) const;
  virtual void UpdateDestinations(uint32_t destinations, uint32_t frames);
  virtual void RefreshMarkers(uint32_t destinations);
  // Buffers of L floats (empty for an index out of range). Destination spans start at the data;
  // the marker is the float before.
  virtual std::span<float> GetVoiceSourceBuffer(uint32_t voice, uint32_t source);
  virtual std::span<float> GetSourceBuffer(uint32_t source);
  virtual std::span<float> GetVoiceDestinationBuffer(uint32_t voice, uint32_t destination);
  virtual std::span<float> GetDestinationBuffer(uint32_t destination);
  virtual void ResizeBuffers(uint32_t oldLength, uint32_t newLength);
  virtual void ComputeVoice(uint32_t voice, uint32_t destinations, uint32_t frames);
  virtual void ComputeGlobal(const float* const* sources, const float* const* globalSources, uint32_t destinations,
                             uint32_t frames);

  // Writers of a source buffer mark the source so that the next Process recomputes what it feeds.
  void SetSourceChanged(uint32_t source) {
    if (source < S)
      mChangedSources |= 1u << source;
  }
  // -1 for none; other values outside the voices are ignored.
  void SetReferenceVoice(int32_t voice);
  void SetVoiceActive(uint32_t voice, bool active);
  void SetSourceGlobal(uint32_t source, bool global);
  // The sum of the destination's effective amounts.
  float GetTotalAmount(uint32_t destination) const;

  uint32_t GetBufferLength() const { return mLength; }
  int32_t GetReferenceVoice() const { return mReferenceVoice; }
  bool IsVoiceActive(uint32_t voice) const { return voice < V && ((mActiveVoices >> voice) & 1u) != 0; }
  uint32_t GetChangedSources() const { return mChangedSources; }
  uint32_t GetGlobalSources() const { return mGlobalSources; }
  uint32_t GetGlobalDestinations() const { return mGlobalDestinations; }
  // The source value a global destination reads for source s (the reference voice's, or the
  // global buffer's).
  const float* GetCurrentSource(uint32_t source) const { return source < S ? this->mCurrentSources[source] : nullptr; }

protected:
  // The route table's value hooks: the first value of a global or a voice's destination.
  float& SpecialDestinationValue(uint32_t destination) override;
  float& VoiceDestinationValue(int32_t voice, uint32_t destination) override;

private:
  uint32_t Stride() const { return mLength + kHeader; }
  float* GlobalDestinationData(uint32_t d) { return mGlobalDestinationBuffers.Data() + size_t{d} * Stride() + kHeader; }
  float* VoiceDestinationBase(uint32_t v) { return mVoiceDestinationBuffers.Data() + size_t{v} * D * Stride(); }
  float* VoiceSourceData(uint32_t v, uint32_t s) { return mVoiceSourceBuffers.Data() + (size_t{v} * S + s) * mLength; }
  float* GlobalSourceData(uint32_t s) { return mGlobalSourceBuffers.Data() + size_t{s} * mLength; }
  void UpdateSourcePointers(uint32_t source);
  void UpdateAllSourcePointers();
  uint32_t UsedDestinations() const;

  // The amount mapping record.
  MappingTools::ParamMappingInfo mAmountMapping;
  uint32_t mPreviousFrames = 0;
  uint32_t mChangedSources = 0;
  uint32_t mAlwaysChangingSources = 0;

  uint32_t mLength = 0;
  uint32_t mGlobalSources = 0;
  uint32_t mGlobalDestinations = 0;
  uint64_t mActiveVoices = 0;
  int32_t mReferenceVoice = -1;
  AlignedFloatBuffer mGlobalSourceBuffers;      // S x L
  AlignedFloatBuffer mGlobalDestinationBuffers; // D x (L + H)
  AlignedFloatBuffer mVoiceSourceBuffers;       // V x S x L
  AlignedFloatBuffer mVoiceDestinationBuffers;  // V x D x (L + H)
  // The current source pointers are the route table's (the reference voice's buffer of a
  // per-voice source, else the global buffer).
  std::array<const float*, S> mGlobalSourcePointers{};
  std::array<const float*, size_t{V} * S> mVoiceSourcePointers{};
};

using ModulationMatrix = PolyModulations<8, 30, 57, 0, DefaultModulationPolicy>;
using PatchBayModulations = PolyModulations<16, 16, 2, 1, DefaultModulationPolicy>;

extern template class PolyModulations<8, 30, 57, 0, DefaultModulationPolicy>;
extern template class PolyModulations<16, 16, 2, 1, DefaultModulationPolicy>;

} // namespace Norvane::dsp
