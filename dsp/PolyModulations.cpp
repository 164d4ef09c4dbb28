#include "dsp/PolyModulations.h"

#include "basictools/math/mapping/PotardMappingUtils.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace Norvane::dsp {

namespace {

template <uint32_t N>
constexpr uint32_t kLowBits = N >= 32 ? ~0u : (1u << N) - 1u;

// Destinations (or sources) in ascending order.
template <class F>
void ForEachBit(uint32_t bits, F&& f) {
  for (; bits != 0; bits &= bits - 1)
    f(static_cast<uint32_t>(std::countr_zero(bits)));
}

void ClearFloats(float* data, size_t count) {
  if (count > 0)
    std::memset(data, 0, count * sizeof(float));
}

} // namespace

MappingTools::ParamMappingInfo DefaultAmountMapping() {
  return MappingTools::ParamMappingInfo(-1.f, 1.f, MappingTools::PotardMappingUtils::kMappingLinear, 1.f, 0.5f);
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
PolyModulations<S, D, V, Rate, Policy>::PolyModulations(const ModulationSetup& setup, std::string name,
                                                        const MappingTools::ParamMappingInfo& amountMapping)
    : Base(std::move(name)), mAmountMapping(amountMapping),
      mChangedSources(setup.mAlwaysChangingSources & kLowBits<S>),
      mAlwaysChangingSources(setup.mAlwaysChangingSources & kLowBits<S>),
      mGlobalSources(setup.mGlobalSources & kLowBits<S>),
      mGlobalDestinations(setup.mGlobalDestinations & Base::kAllDestinations) {
  // The buffers exist before the owner prepares the matrix.
  PolyModulations::OnPrepare(44100.f, 44);
  PolyModulations::OnReset(true);
}

// ---- Parameters

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
bool PolyModulations<S, D, V, Rate, Policy>::SetParameter(uint32_t index, float normalized) {
  // A value that is not a number counts as the stored one (it must never reach the sums).
  if (!std::isfinite(normalized))
    return true;
  if (index < Base::kRoutes)
    this->SetRouteAmount(index, mAmountMapping.NormalizedToValue(normalized));
  else if (index < kParamCount)
    this->SetRouteActivated(index, normalized > 0.5f);
  return true;
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
float PolyModulations<S, D, V, Rate, Policy>::GetParameter(uint32_t index) {
  if (index < Base::kRoutes)
    return MappingTools::MappedToNormalized(mAmountMapping, this->GetRouteAmount(index));
  if (index < kParamCount) {
    const uint32_t route = index - Base::kRoutes;
    return this->IsRouteActivated(route % S, route / S) ? 1.f : 0.f;
  }
  return 0.f;
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
void PolyModulations<S, D, V, Rate, Policy>::GetParameterName(uint32_t index, ParamNameWriter& writer) {
  if (index >= kParamCount)
    return;
  const uint32_t route = index % Base::kRoutes;
  if (!this->mName.empty())
    writer.Append(this->mName).AppendSeparator();
  AppendDestinationName(route / S, writer);
  writer.AppendSeparator();
  AppendSourceName(route % S, writer);
  if (index < Base::kRoutes)
    writer.AppendAmountSuffix();
  else
    writer.AppendActivatedSuffix();
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
void PolyModulations<S, D, V, Rate, Policy>::AppendSourceName(uint32_t source, ParamNameWriter& writer) const {
  writer.Append("Src", 3).AppendNumber(source + 1);
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
void PolyModulations<S, D, V, Rate, Policy>::AppendDestinationName(uint32_t destination,
                                                                   ParamNameWriter& writer) const {
  writer.Append("Dst", 3).AppendNumber(destination + 1);
}

// ---- Buffers

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
void PolyModulations<S, D, V, Rate, Policy>::OnPrepare(float /*sampleRate*/, uint32_t blockSize) {
  const uint32_t length = kAudioRate ? blockSize : 1u;
  if (length != mLength) {
    ResizeBuffers(mLength, length);
    mLength = length;
    UpdateAllSourcePointers();
  }
  RefreshMarkers(Base::kAllDestinations);
  for (uint32_t v = 0; v < V; ++v)
    if (IsVoiceActive(v))
      ComputeVoice(v, Base::kAllDestinations & ~mGlobalDestinations, mLength);
  ComputeGlobal(this->mCurrentSources.data(), mGlobalSourcePointers.data(), mGlobalDestinations, mLength);
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
void PolyModulations<S, D, V, Rate, Policy>::ResizeBuffers(uint32_t /*oldLength*/, uint32_t newLength) {
  // A new length changes every stride, so the old contents would land in the wrong places: the
  // buffers start again from zeros (writers refill their sources every block). All four are
  // allocated before any is replaced, so a failed allocation leaves the matrix as it was.
  const size_t stride = size_t{newLength} + kHeader;
  AlignedFloatBuffer globalSources(size_t{S} * newLength);
  AlignedFloatBuffer globalDestinations(size_t{D} * stride);
  AlignedFloatBuffer voiceSources(size_t{V} * S * newLength);
  AlignedFloatBuffer voiceDestinations(size_t{V} * D * stride);
  mGlobalSourceBuffers = std::move(globalSources);
  mGlobalDestinationBuffers = std::move(globalDestinations);
  mVoiceSourceBuffers = std::move(voiceSources);
  mVoiceDestinationBuffers = std::move(voiceDestinations);
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
void PolyModulations<S, D, V, Rate, Policy>::UpdateSourcePointers(uint32_t source) {
  const bool global = ((mGlobalSources >> source) & 1u) != 0;
  float* globalData = GlobalSourceData(source);
  mGlobalSourcePointers[source] = globalData;
  for (uint32_t v = 0; v < V; ++v)
    mVoiceSourcePointers[size_t{v} * S + source] = global ? globalData : VoiceSourceData(v, source);
  const bool fromVoice = !global && mReferenceVoice >= 0;
  this->SetCurrentSource(source, fromVoice ? VoiceSourceData(static_cast<uint32_t>(mReferenceVoice), source)
                                           : globalData);
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
void PolyModulations<S, D, V, Rate, Policy>::UpdateAllSourcePointers() {
  for (uint32_t s = 0; s < S; ++s)
    UpdateSourcePointers(s);
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
std::span<float> PolyModulations<S, D, V, Rate, Policy>::GetVoiceSourceBuffer(uint32_t voice, uint32_t source) {
  if (voice >= V || source >= S)
    return {};
  return {VoiceSourceData(voice, source), mLength};
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
std::span<float> PolyModulations<S, D, V, Rate, Policy>::GetSourceBuffer(uint32_t source) {
  if (source >= S)
    return {};
  return {GlobalSourceData(source), mLength};
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
std::span<float> PolyModulations<S, D, V, Rate, Policy>::GetVoiceDestinationBuffer(uint32_t voice,
                                                                                  uint32_t destination) {
  if (voice >= V || destination >= D)
    return {};
  return {VoiceDestinationBase(voice) + size_t{destination} * Stride() + kHeader, mLength};
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
std::span<float> PolyModulations<S, D, V, Rate, Policy>::GetDestinationBuffer(uint32_t destination) {
  if (destination >= D)
    return {};
  return {GlobalDestinationData(destination), mLength};
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
float& PolyModulations<S, D, V, Rate, Policy>::SpecialDestinationValue(uint32_t destination) {
  return GlobalDestinationData(std::min(destination, D - 1))[0];
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
float& PolyModulations<S, D, V, Rate, Policy>::VoiceDestinationValue(int32_t voice, uint32_t destination) {
  if (voice < 0 || static_cast<uint32_t>(voice) >= V)
    return SpecialDestinationValue(destination);
  return VoiceDestinationBase(static_cast<uint32_t>(voice))[size_t{std::min(destination, D - 1)} * Stride() + kHeader];
}

// ---- Markers and recomputation

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
uint32_t PolyModulations<S, D, V, Rate, Policy>::UsedDestinations() const {
  uint32_t used = 0;
  for (uint32_t s = 0; s < S; ++s)
    used |= this->mUsage[s];
  return used;
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
bool PolyModulations<S, D, V, Rate, Policy>::IsDestinationModulated(uint32_t destination) const {
  if (destination >= D)
    return false;
  return mGlobalDestinationBuffers[size_t{destination} * Stride() + kHeader - 1] == kModulationMarker;
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
void PolyModulations<S, D, V, Rate, Policy>::RefreshMarkers(uint32_t destinations) {
  const uint32_t modulated = UsedDestinations();
  ForEachBit(destinations & Base::kAllDestinations, [&](uint32_t d) {
    const float marker = ((modulated >> d) & 1u) != 0 ? kModulationMarker : 0.f;
    const size_t markerOffset = size_t{d} * Stride() + kHeader - 1;
    mGlobalDestinationBuffers[markerOffset] = marker;
    for (uint32_t v = 0; v < V; ++v) // every voice, active or not
      VoiceDestinationBase(v)[markerOffset] = marker;
  });
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
void PolyModulations<S, D, V, Rate, Policy>::UpdateDestinations(uint32_t destinations, uint32_t frames) {
  destinations &= Base::kAllDestinations;
  if (destinations == 0)
    return;
  const uint32_t perVoice = destinations & ~mGlobalDestinations;
  if (perVoice != 0) {
    for (uint64_t voices = mActiveVoices; voices != 0; voices &= voices - 1)
      ComputeVoice(static_cast<uint32_t>(std::countr_zero(voices)), perVoice, frames);
  }
  ComputeGlobal(this->mCurrentSources.data(), mGlobalSourcePointers.data(), destinations & mGlobalDestinations,
                frames);
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
void PolyModulations<S, D, V, Rate, Policy>::ComputeVoice(uint32_t voice, uint32_t destinations, uint32_t frames) {
  if (voice >= V || destinations == 0)
    return;
  const float* const* sources = mVoiceSourcePointers.data() + size_t{voice} * S;
  if constexpr (kAudioRate)
    Base::AccumulateDestinationBlocks(this->GetEffectiveAmounts(), sources, VoiceDestinationBase(voice),
                                      destinations, std::min(frames, mLength), mLength);
  else
    Base::SumRoutesIntoVoiceValues(this->GetEffectiveAmounts(), sources, VoiceDestinationBase(voice), destinations,
                                   mLength);
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
void PolyModulations<S, D, V, Rate, Policy>::ComputeGlobal(const float* const* sources,
                                                           const float* const* /*globalSources*/,
                                                           uint32_t destinations, uint32_t frames) {
  if (destinations == 0)
    return;
  // A frame count above the buffer length computes the whole buffer and no further.
  if constexpr (kAudioRate)
    Base::AccumulateDestinationBlocks(this->GetEffectiveAmounts(), sources, mGlobalDestinationBuffers.Data(),
                                      destinations, std::min(frames, mLength), mLength);
  else
    Base::SumRoutesIntoVoiceValues(this->GetEffectiveAmounts(), sources, mGlobalDestinationBuffers.Data(),
                                   destinations, mLength);
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
bool PolyModulations<S, D, V, Rate, Policy>::Process(ProcessContext& context) {
  const uint32_t dirty = this->GetDirtyDestinations();
  if (dirty != 0)
    RefreshMarkers(dirty);
  uint32_t destinations = dirty;
  ForEachBit(mChangedSources, [&](uint32_t s) { destinations |= this->mUsage[s]; });
  OnSourcesChanged(mChangedSources);
  mChangedSources = mAlwaysChangingSources;
  this->ClearDirtyDestinations();
  if (context.mNbFrames != mPreviousFrames)
    destinations = Base::kAllDestinations;
  UpdateDestinations(destinations, context.mNbFrames);
  mPreviousFrames = context.mNbFrames;
  return true;
}

// ---- Voices and sources

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
void PolyModulations<S, D, V, Rate, Policy>::SetReferenceVoice(int32_t voice) {
  if (voice < -1 || voice >= static_cast<int32_t>(V) || voice == mReferenceVoice)
    return;
  mReferenceVoice = voice;
  UpdateAllSourcePointers();
  ComputeGlobal(this->mCurrentSources.data(), mGlobalSourcePointers.data(), mGlobalDestinations, mLength);
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
void PolyModulations<S, D, V, Rate, Policy>::SetVoiceActive(uint32_t voice, bool active) {
  if (voice >= V || IsVoiceActive(voice) == active)
    return;
  const uint32_t perVoice = Base::kAllDestinations & ~mGlobalDestinations;
  if (active) {
    mActiveVoices |= uint64_t{1} << voice;
    ComputeVoice(voice, perVoice, mLength);
    return;
  }
  mActiveVoices &= ~(uint64_t{1} << voice);
  ForEachBit(kLowBits<S> & ~mGlobalSources, [&](uint32_t s) { ClearFloats(VoiceSourceData(voice, s), mLength); });
  ForEachBit(perVoice, [&](uint32_t d) {
    ClearFloats(VoiceDestinationBase(voice) + size_t{d} * Stride() + kHeader, mLength); // markers stay
  });
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
void PolyModulations<S, D, V, Rate, Policy>::SetSourceGlobal(uint32_t source, bool global) {
  if (source >= S || (((mGlobalSources >> source) & 1u) != 0) == global)
    return;
  if (global)
    mGlobalSources |= 1u << source;
  else
    mGlobalSources &= ~(1u << source);
  if (mLength > 0) {
    UpdateSourcePointers(source);
    ClearFloats(GlobalSourceData(source), mLength);
  }
  mChangedSources |= 1u << source;
}

template <uint32_t S, uint32_t D, uint32_t V, uint32_t Rate, class Policy>
float PolyModulations<S, D, V, Rate, Policy>::GetTotalAmount(uint32_t destination) const {
  if (destination >= D)
    return 0.f;
  const float* e = this->GetEffectiveAmounts() + size_t{destination} * S;
  if constexpr (S == 8) {
    return ((e[0] + e[4]) + (e[2] + e[6])) + ((e[1] + e[5]) + (e[3] + e[7]));
  } else {
    float sum = 0.f;
    for (uint32_t s = 0; s < S; ++s)
      sum += e[s];
    return sum;
  }
}

template class PolyModulations<8, 30, 57, 0, DefaultModulationPolicy>;
template class PolyModulations<16, 16, 2, 1, DefaultModulationPolicy>;

} // namespace Norvane::dsp
