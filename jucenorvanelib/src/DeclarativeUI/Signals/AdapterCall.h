#pragma once

#include "jucenorvanelib/src/DeclarativeUI/Signals/AdapterArgs.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/SignatureType.h"

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// What an adapted connection puts in the slot's place: a callable of the signal's signature
// that calls its own copy of the slot's callable with, per slot argument, the signal argument
// its index names or else its constant. Which signal positions a slot argument can take is
// fixed by the two signatures; at call time it costs one comparison per candidate and copies
// no text. Holds nothing but the target and the arguments, so copies are independent.
template <typename SignalSig, typename SlotSig> class AdapterCall;

template <typename... S, typename... T> class AdapterCall<void(S...), void(T...)> {
public:
  AdapterCall(SlotCallable<void(T...)> target, AdapterArgs<void(T...)> args)
      : mTarget(std::move(target)), mArgs(std::move(args)) {}

  void operator()(S... signalArgs) const {
    Call(std::index_sequence_for<T...>{}, std::forward_as_tuple(signalArgs...));
  }

private:
  using SignalValues = std::tuple<std::decay_t<S>...>;

  template <std::size_t... J, typename Received> void Call(std::index_sequence<J...>, const Received& received) const {
    mTarget(Pick<J>(received, std::index_sequence_for<S...>{})...);
  }

  // Slot argument J: the signal argument named by its index when that one has its type,
  // otherwise its constant. Returned by reference: a text reaches the target uncopied.
  template <std::size_t J, typename Received, std::size_t... I>
  const std::tuple_element_t<J, std::tuple<std::decay_t<T>...>>& Pick(const Received& received,
                                                                      std::index_sequence<I...>) const {
    using Want = std::tuple_element_t<J, std::tuple<std::decay_t<T>...>>;
    const Want* chosen = &std::get<J>(mArgs.mConstants);
    const int32_t index = mArgs.mIndexes[J];
    auto consider = [&](auto position, const auto& value) {
      if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Want>)
        if (index == static_cast<int32_t>(decltype(position)::value) + 1)
          chosen = &value;
    };
    (consider(std::integral_constant<std::size_t, I>{}, std::get<I>(received)), ...);
    (void)consider;
    (void)received;
    return *chosen;
  }

  SlotCallable<void(T...)> mTarget;
  AdapterArgs<void(T...)> mArgs;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
