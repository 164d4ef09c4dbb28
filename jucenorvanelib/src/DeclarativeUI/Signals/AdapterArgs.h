#pragma once

#include "jucenorvanelib/src/DeclarativeUI/Signals/SignatureType.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// The argument types of a connectable signature as values (texts as std::string), with the
// questions the adapters ask of them at compile time.
template <typename Sig> struct SignatureArgs;
template <typename... A> struct SignatureArgs<void(A...)> {
  using Values = std::tuple<std::decay_t<A>...>;
  static constexpr int32_t kArity = static_cast<int32_t>(sizeof...(A));
  template <std::size_t I> using Value = std::tuple_element_t<I, Values>;

  // Whether argument k (1-based) exists and holds exactly a T.
  template <typename T> static constexpr bool HasArgumentOfType(int32_t k) {
    constexpr std::array<bool, sizeof...(A) + 1> same{false, std::is_same_v<std::decay_t<A>, T>...};
    return k >= 1 && k <= kArity && same[static_cast<std::size_t>(k)];
  }
};

// An adapter's converted argument list for a slot of signature SlotSig: per slot argument, in
// slot order, a constant of its type and the number of the signal argument it takes (0: the
// constant). Value-initialised: zero numbers, empty texts, every index 0.
template <typename SlotSig> struct AdapterArgs;
template <typename... T> struct AdapterArgs<void(T...)> {
  std::tuple<std::decay_t<T>...> mConstants{};
  std::array<int32_t, sizeof...(T)> mIndexes{};
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
