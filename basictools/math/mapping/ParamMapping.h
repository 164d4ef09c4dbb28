#pragma once

#include "basictools/math/mapping/CurvePotardMappings.h"
#include "basictools/math/mapping/FixedCurveMappings.h"
#include "basictools/math/mapping/RatioAndRangeMappings.h"

#include <cstddef>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Norvane::MappingTools {

// The mappings a ParamMapping holds inline, in alternative order 1..15; alternative 16 is a
// pointer to a shared custom mapping.
using InlineMappings = std::tuple<LinearPotardMapping, ReversePotardMapping, PolynomialPotardMapping,
                                  InvPolynomialPotardMapping, ExponentialPotardMapping, BipolarExpPotardMapping,
                                  BipolarPolynomialPotardMapping, BipolarVariableCenterInvPowPotardMapping,
                                  EnveloppeTimeMapping, MixerTimeMapping, VuMeterMapping, HarmonicMapping,
                                  PiecewiseLinearPotardMapping, InversePotardMapping, SemiToneToFreqMapping>;

namespace Detail {

template <class T, class Tuple>
struct AlternativeOf;
template <class T, class... Ts>
struct AlternativeOf<T, std::tuple<Ts...>> {
  static constexpr int32_t Find() {
    int32_t index = 0;
    int32_t found = 0;
    ((++index, found = (found == 0 && std::is_same_v<T, Ts>) ? index : found), ...);
    return found;
  }
  static constexpr int32_t value = Find();
};

// Room for the largest mapping (a vtable pointer and five floats).
inline constexpr size_t kInlineSize = 32;
inline constexpr size_t kInlineAlign = alignof(void*);

template <class... Ts>
constexpr bool FitsInline(std::type_identity<std::tuple<Ts...>>) {
  return ((sizeof(Ts) <= kInlineSize && alignof(Ts) <= kInlineAlign) && ...);
}

} // namespace Detail

// One value mapping held by value: an alternative number, then the mapping object itself in
// inline storage (or, for alternative 16, a pointer to a custom mapping it does not own).
// Creating, copying and moving never allocate; a default or moved-from one is linear.
class ParamMapping {
public:
  static constexpr int32_t kCustomAlternative = 16;
  static constexpr size_t kStorageSize = Detail::kInlineSize;

  // The alternative number of an inline mapping class.
  template <class T>
  static constexpr int32_t AlternativeOf = Detail::AlternativeOf<T, InlineMappings>::value;

  ParamMapping() noexcept { ::new (static_cast<void*>(mStorage)) LinearPotardMapping(); }

  // A mapping of class T built in place from its constructor arguments.
  template <class T, class... Args>
  static ParamMapping Make(Args&&... args) {
    static_assert(AlternativeOf<T> != 0, "not an inline mapping");
    ParamMapping result;
    T mapping(std::forward<Args>(args)...); // may throw: build before the old one goes
    result.Destroy();
    ::new (static_cast<void*>(result.mStorage)) T(mapping);
    result.mAlternative = AlternativeOf<T>;
    return result;
  }

  // Points to a custom mapping, which must outlive every ParamMapping that refers to it.
  static ParamMapping FromCustom(const IPotardMappingCustom& custom) noexcept;

  ParamMapping(const ParamMapping& other) noexcept;
  ParamMapping(ParamMapping&& other) noexcept;
  ParamMapping& operator=(const ParamMapping& other) noexcept;
  ParamMapping& operator=(ParamMapping&& other) noexcept;
  ~ParamMapping() { Destroy(); }

  int32_t GetAlternative() const { return mAlternative; }
  // The active mapping: the inline object, or the custom target.
  const IPotardMapping* Get() const noexcept;
  const IPotardMapping* operator->() const noexcept { return Get(); }
  const IPotardMapping& operator*() const noexcept { return *Get(); }

  // Back to the linear mapping.
  void Reset() noexcept;

private:
  friend void CopyMappingVariant(ParamMapping& destination, const ParamMapping& source) noexcept;

  void Destroy() noexcept;

  int32_t mAlternative = 1;
  alignas(Detail::kInlineAlign) std::byte mStorage[kStorageSize];
};

// Every alternative fits the inline storage, so none can fall back to the heap.
static_assert(Detail::FitsInline(std::type_identity<InlineMappings>{}),
              "a mapping class outgrew ParamMapping's inline storage");
static_assert(sizeof(const IPotardMappingCustom*) <= ParamMapping::kStorageSize);
static_assert(sizeof(ParamMapping) <= 40, "a parameter's mapping should stay small");

// Replaces the destination's mapping by a copy of the source's (for a custom mapping, the
// pointer only).
void CopyMappingVariant(ParamMapping& destination, const ParamMapping& source) noexcept;

} // namespace Norvane::MappingTools
