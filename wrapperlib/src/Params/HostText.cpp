#include "wrapperlib/src/Params/HostText.h"

#include <utf8.h>

#include <algorithm>
#include <iterator>

namespace Norvane::WrapperLib {

namespace {

bool IsLeadSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

} // namespace

void CopyToHostText(std::string_view utf8, char16_t* out, std::size_t capacity) {
  if (!out || capacity == 0)
    return;
  std::u16string wide;
  std::string valid;
  std::string_view source = utf8;
  if (!utf8::is_valid(utf8.begin(), utf8.end())) {
    utf8::replace_invalid(utf8.begin(), utf8.end(), std::back_inserter(valid));
    source = valid;
  }
  utf8::utf8to16(source.begin(), source.end(), std::back_inserter(wide));
  std::size_t count = std::min(wide.size(), capacity - 1);
  if (count > 0 && count < wide.size() && IsLeadSurrogate(wide[count - 1]))
    --count;
  wide.copy(out, count);
  out[count] = 0;
}

std::optional<std::string> HostTextToUtf8(const char16_t* text, std::size_t maxUnits) {
  if (!text)
    return std::nullopt;
  std::size_t length = 0;
  while (length < maxUnits && text[length] != 0)
    ++length;
  std::string result;
  try {
    utf8::utf16to8(text, text + length, std::back_inserter(result));
  } catch (const utf8::exception&) {
    return std::nullopt;
  }
  return result;
}

} // namespace Norvane::WrapperLib
