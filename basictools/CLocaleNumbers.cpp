#include "basictools/CLocaleNumbers.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace Norvane::CLocaleNumbers {
namespace {

locale_t CLocale() {
  // Created once, kept for the life of the process.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

template <class Number> std::string ToChars(Number value, std::chars_format format, int precision) {
  // Wide enough for any double in fixed notation (309 integer digits) and six decimals.
  std::array<char, 400> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
  if (result.ec != std::errc())
    return {};
  return std::string(buffer.data(), result.ptr);
}

} // namespace

double Strtod(const char* text, const char** end) {
  char* stop = nullptr;
  const double value = strtod_l(text, &stop, CLocale());
  if (end)
    *end = stop;
  return value;
}

float Strtof(const char* text, const char** end) {
  char* stop = nullptr;
  const float value = strtof_l(text, &stop, CLocale());
  if (end)
    *end = stop;
  return value;
}

double Atof(const std::string& text) { return Strtod(text.c_str(), nullptr); }

std::optional<int32_t> Atoi(const std::string& text) {
  char* stop = nullptr;
  errno = 0;
  const long long value = strtoll_l(text.c_str(), &stop, 10, CLocale());
  if (errno == ERANGE || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(value);
}

std::string FormatFloat(float value) { return ToChars(value, std::chars_format::general, 6); }

std::string FormatFixed6(double value) { return ToChars(value, std::chars_format::fixed, 6); }

std::string FormatWhole(double value) { return ToChars(value + 0.0, std::chars_format::fixed, 0); }

} // namespace Norvane::CLocaleNumbers
