#pragma once

#include "basictools/stlutils/StringMaps.h"

#include <string>
#include <string_view>
#include <vector>

namespace Norvane::stlutils {

// ${NAME} expansion, innermost first; an unknown name throws CException.
std::string ReplaceVariables(std::string_view text, const StringTable& table);
// The same, leaving unknown references as they are.
std::string ReplaceKnownVariables(std::string_view text, const StringTable& table);
// Plain substitution of every key of the table, in key order.
std::string ReplaceAllVariables(std::string_view text, const StringTable& table);

// Non-overlapping replace-all; inserted text is never searched again. An empty `from` replaces nothing.
bool ReplaceAllInPlace(std::string& text, const std::string& from, const std::string& to);
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
std::string ReplaceKeysWithValues(const std::string& text, const NumericConstants& table,
                                  const std::vector<std::string>& excluded);

// keepEmpty false: `delimiters` is a set of characters and empty parts are dropped.
// keepEmpty true: `delimiters` is one separator string and empty parts are kept.
void SplitInto(std::string_view text, std::vector<std::string>& out, std::string_view delimiters, bool keepEmpty);
void SplitString(std::string_view text, std::vector<std::string>& out, std::string_view delimiters, bool keepEmpty);
void SplitToViews(std::string_view text, std::vector<std::string_view>& out, std::string_view delimiters);
// The parts with the separator between each two; no parts give an empty text.
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// What the C library's atoi reads (blanks, sign, digits up to the first non-digit; none gives 0),
// saturating where atoi would overflow.
int AtoiPrefix(std::string_view text);
bool IsNumber(const std::string& text);
// Case-insensitive order in which embedded numbers compare by value.
bool NaturalLess(std::string_view a, std::string_view b);
// Every '%' of the pattern becomes a random lower-case hexadecimal digit.
std::string GenerateRandomHexId(std::string pattern);
void UpperCaseDriveLetter(std::string& path);
std::string HexToBytes(const std::string& hex);

} // namespace Norvane::stlutils
