#pragma once

#include <cstdint>

namespace Norvane::JuceNorvaneLib {

// The class version an archive writes in the preamble of a class type and hands to the class's
// serialize when reading. Records that carry a version of their own specialise it next to their
// declaration; collections, map element pairs and everything else stay at 0.
template <class T> inline constexpr uint32_t kArchiveClassVersion = 0;

} // namespace Norvane::JuceNorvaneLib
