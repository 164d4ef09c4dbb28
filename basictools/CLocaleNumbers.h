#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Norvane::CLocaleNumbers {

// The C library's number readers under the "C" locale, whatever locale the host process set:
// the description is written with '.' as the decimal point everywhere. Like strtod, they take
// leading white space and a '+' sign; `end` receives the first character not read (the start
// when nothing could be read).
double Strtod(const char* text, const char** end);
float Strtof(const char* text, const char** end);

// atof: the number at the start of the text, 0 when there is none.
double Atof(const std::string& text);
// atoi: blanks, a sign and the digits up to the first non-digit (none gives 0). Empty when the
// number does not fit in 32 bits, where atoi itself is undefined.
std::optional<int32_t> Atoi(const std::string& text);

// Default stream text of a float: at most six significant digits, the shorter of fixed and
// exponent notation ("0.25", "1e+06").
std::string FormatFloat(float value);
// printf "%f": fixed notation with six decimals.
std::string FormatFixed6(double value);
// A whole number in decimal without a fraction, at any magnitude ("-0" is written "0").
std::string FormatWhole(double value);

} // namespace Norvane::CLocaleNumbers
