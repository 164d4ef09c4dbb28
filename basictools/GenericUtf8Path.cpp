#include "basictools/GenericUtf8Path.h"

#include <algorithm>

namespace Norvane {

std::string ToGenericUtf8Path(const std::filesystem::path& path) {
  const std::u8string utf8 = path.generic_u8string();
  std::string text(utf8.begin(), utf8.end());
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

} // namespace Norvane
