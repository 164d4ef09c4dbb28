#include "wrapperlib/src/NorvaneProcessor/GenericPath.h"

#include <algorithm>

namespace Norvane::WrapperLib {

std::string ToGenericPath(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

} // namespace Norvane::WrapperLib
