#pragma once

// A container of N children of one module type (the sixteen followers or VCAs of a vocoder
// channel), each built in place by the derived class.

#include "dsp/ModuleContainer.h"

#include <cstddef>
#include <utility>

namespace Norvane::Processor {

namespace detail {

template <size_t, class T>
using Repeat = T;

template <class T, class Sequence>
struct RepeatedContainerOf;

template <class T, size_t... I>
struct RepeatedContainerOf<T, std::index_sequence<I...>> {
  using type = dsp::ModuleContainer<Repeat<I, T>...>;
};

} // namespace detail

template <class T, size_t N>
using RepeatedModuleContainer = typename detail::RepeatedContainerOf<T, std::make_index_sequence<N>>::type;

} // namespace Norvane::Processor
