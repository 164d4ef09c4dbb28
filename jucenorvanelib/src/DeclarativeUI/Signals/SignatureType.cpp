#include "jucenorvanelib/src/DeclarativeUI/Signals/SignatureType.h"

#include <iterator>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

const char* SignatureName(int32_t type) {
  static constexpr const char* kNames[] = {
      "e_void_void",           "e_void_int",    "e_void_int_int",       "e_void_int_int_int",
      "e_void_int_float",      "e_void_string", "e_void_string_string", "e_void_string_int",
      "e_void_string_int_int", "e_void_double", "e_void_double_double", "e_void_double_int",
      "e_void_string_double",  "e_void_bytes",
  };
  static_assert(std::size(kNames) == e_void_bytes + 1);
  if (type < 0 || type >= static_cast<int32_t>(std::size(kNames)))
    return "???";
  return kNames[type];
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
