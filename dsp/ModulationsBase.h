#pragma once

// The route table shared by the modulation matrix (8 sources x 30 destinations) and the patch
// bay (16 x 16): stored and effective amounts, per-route activation and usage bits, dirty
// destinations, usage listeners, and destination values as weighted sums of the sources.
// Route r joins source r mod S to destination r div S.

#include "dsp/Module.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::dsp {

// The policy of both instances; it adds no behaviour.
struct DefaultModulationPolicy {};

class IRouteUsageListener {
public:
  virtual ~IRouteUsageListener() = default;
  // A route's effective amount became non-zero (used) or zero. Listeners must not register or
  // unregister from inside the call.
  virtual void OnRouteUsageChanged(uint32_t source, uint32_t destination, bool used) = 0;
};

// The block kernels, shared by every instance (four values at a time).
namespace RouteKernels {
// For each destination d in the mask: the first count (rounded down to a multiple of 4) samples
// of its block, at (capacity + 4) x d + 4 floats after `base`, become the sum of every source
// block weighted by its non-zero effective amount; sources with amount 0 cost nothing.
void AccumulateDestinationBlocks(const float* effective, uint32_t nbSources, const float* const* sources, float* base,
                                 uint32_t mask, uint32_t count, uint32_t capacity);
// For each destination d in the mask: the float at (capacity + 1) x d + 1 after `base` becomes
// the sum of every source value weighted by its effective amount.
void SumRoutesIntoVoiceValues(const float* effective, uint32_t nbSources, const float* const* sourceValues, float* base,
                              uint32_t mask, uint32_t capacity);
} // namespace RouteKernels

template <uint32_t S, uint32_t D, class Policy = DefaultModulationPolicy>
class ModulationsBase : public Module {
  static_assert(S > 0 && S <= 32 && D > 0 && D <= 32, "sources and destinations are 32-bit masks");

public:
  static constexpr uint32_t kSources = S;
  static constexpr uint32_t kDestinations = D;
  static constexpr uint32_t kRoutes = S * D;
  static constexpr uint32_t kAllDestinations = D == 32 ? ~0u : (1u << D) - 1u;

  // Every amount 0, every route activated.
  explicit ModulationsBase(std::string name, uint32_t nbInputs = 0, uint32_t nbOutputs = 0)
      : Module(std::move(name), nbInputs, nbOutputs) {
    mActivation.fill(kAllDestinations);
  }

  // Stores the amount of a route (an equal or non-finite amount changes nothing); the effective
  // amount follows while the route is activated.
  void SetRouteAmount(uint32_t route, float amount) {
    if (route >= kRoutes || !std::isfinite(amount))
      return;
    float& stored = mAmounts[route];
    if (!(amount < stored || amount > stored))
      return;
    stored = amount;
    const uint32_t s = route % S;
    const uint32_t d = route / S;
    mEffective[route] = IsRouteActivated(s, d) ? amount : 0.f;
    UpdateRouteUsage(s, d);
    mDirtyDestinations |= 1u << d;
  }

  // `id` is kRoutes + route (the activation parameter's index).
  void SetRouteActivated(uint32_t id, bool on) {
    if (id < kRoutes || id - kRoutes >= kRoutes)
      return;
    const uint32_t route = id - kRoutes;
    const uint32_t s = route % S;
    const uint32_t d = route / S;
    if (IsRouteActivated(s, d) == on)
      return;
    if (on)
      mActivation[s] |= 1u << d;
    else
      mActivation[s] &= ~(1u << d);
    mEffective[route] = on ? mAmounts[route] : 0.f;
    UpdateRouteUsage(s, d);
    mDirtyDestinations |= 1u << d;
  }

  // Follows the route's effective amount into its usage bit; listeners hear every flip.
  void UpdateRouteUsage(uint32_t s, uint32_t d) {
    const float effective = mEffective[d * S + s];
    const bool used = effective != 0.f && effective == effective;
    if (used == IsRouteUsed(s, d))
      return;
    if (used)
      mUsage[s] |= 1u << d;
    else
      mUsage[s] &= ~(1u << d);
    for (IRouteUsageListener* listener : mListeners)
      listener->OnRouteUsageChanged(s, d, used);
  }

  // Destination values of the masked destinations, in ascending order: with no current voice the
  // weighted sums of the current source values, special destinations from their hook; with a
  // current voice every value from the hooks.
  void RecomputeDestinationValues(uint32_t mask) {
    mask &= kAllDestinations;
    if (mask == 0)
      return;
    if (mCurrentVoice < 0) {
      for (uint32_t bits = mask & ~mSpecialDestinations; bits != 0; bits &= bits - 1) {
        const uint32_t d = static_cast<uint32_t>(std::countr_zero(bits));
        float sum = 0.f;
        for (uint32_t s = 0; s < S; ++s)
          if (mCurrentSources[s] != nullptr)
            sum += mEffective[d * S + s] * *mCurrentSources[s];
        mDestinationValues[d] = sum;
      }
      for (uint32_t bits = mask & mSpecialDestinations; bits != 0; bits &= bits - 1) {
        const uint32_t d = static_cast<uint32_t>(std::countr_zero(bits));
        mDestinationValues[d] = SpecialDestinationValue(d);
      }
      return;
    }
    for (uint32_t bits = mask; bits != 0; bits &= bits - 1) {
      const uint32_t d = static_cast<uint32_t>(std::countr_zero(bits));
      mDestinationValues[d] = (mSpecialDestinations >> d) & 1u ? SpecialDestinationValue(d)
                                                                : VoiceDestinationValue(mCurrentVoice, d);
    }
  }

  static void AccumulateDestinationBlocks(const float* effective, const float* const* sources, float* base,
                                          uint32_t mask, uint32_t count, uint32_t capacity) {
    RouteKernels::AccumulateDestinationBlocks(effective, S, sources, base, mask & kAllDestinations, count, capacity);
  }
  static void SumRoutesIntoVoiceValues(const float* effective, const float* const* sourceValues, float* base,
                                       uint32_t mask, uint32_t capacity) {
    RouteKernels::SumRoutesIntoVoiceValues(effective, S, sourceValues, base, mask & kAllDestinations, capacity);
  }

  // Listeners are registered outside the audio path (the list may grow).
  void AddUsageListener(IRouteUsageListener& listener) {
    for (IRouteUsageListener* known : mListeners)
      if (known == &listener)
        return;
    mListeners.push_back(&listener);
  }
  void RemoveUsageListener(IRouteUsageListener& listener) {
    for (auto it = mListeners.begin(); it != mListeners.end(); ++it)
      if (*it == &listener) {
        mListeners.erase(it);
        return;
      }
  }

  float GetRouteAmount(uint32_t route) const { return route < kRoutes ? mAmounts[route] : 0.f; }
  float GetEffectiveAmount(uint32_t route) const { return route < kRoutes ? mEffective[route] : 0.f; }
  const float* GetEffectiveAmounts() const { return mEffective.data(); }
  bool IsRouteActivated(uint32_t s, uint32_t d) const { return ((mActivation[s] >> d) & 1u) != 0; }
  bool IsRouteUsed(uint32_t s, uint32_t d) const { return ((mUsage[s] >> d) & 1u) != 0; }
  uint32_t GetDirtyDestinations() const { return mDirtyDestinations; }
  void ClearDirtyDestinations() { mDirtyDestinations = 0; }
  float GetDestinationValue(uint32_t d) const { return d < D ? mDestinationValues[d] : 0.f; }

  void SetCurrentSource(uint32_t s, const float* value) {
    if (s < S)
      mCurrentSources[s] = value;
  }
  void SetSpecialDestinations(uint32_t mask) { mSpecialDestinations = mask & kAllDestinations; }
  // -1 for none.
  void SetCurrentVoice(int32_t voice) { mCurrentVoice = voice; }
  int32_t GetCurrentVoice() const { return mCurrentVoice; }

protected:
  // The instance's hooks: the value of a destination that does not come from the matrix, and the
  // value of destination d for voice v.
  virtual float& SpecialDestinationValue(uint32_t destination) = 0;
  virtual float& VoiceDestinationValue(int32_t voice, uint32_t destination) = 0;

  std::array<float, kRoutes> mAmounts{};
  std::array<float, kRoutes> mEffective{};
  std::array<uint32_t, S> mActivation{};
  std::array<uint32_t, S> mUsage{};
  uint32_t mDirtyDestinations = 0;
  std::vector<IRouteUsageListener*> mListeners;
  std::array<const float*, S> mCurrentSources{};
  std::array<float, D> mDestinationValues{};
  uint32_t mSpecialDestinations = 0;
  int32_t mCurrentVoice = -1;
};

} // namespace Norvane::dsp
