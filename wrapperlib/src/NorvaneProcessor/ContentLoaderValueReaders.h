#pragma once

#include "basictools/stlutils/StringMaps.h"
#include "basictools/xml/XmlTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The value kinds of the processor description's parameter attributes, shared by the readers
// of parameters, blocks, item lists and mappings.
namespace Norvane::WrapperLib::DescriptionValues {

std::string_view NameOf(const XmlNode* node);
std::string_view NameOf(const XmlAttribute* attribute);
std::string ValueOf(const XmlAttribute* attribute);

// The first child element of that name, or null.
const XmlNode* FirstChildElement(const XmlNode* node, std::string_view name);

// Decimal text as the standard string-to-integer conversion reads it (blanks, a sign, digits,
// anything after them ignored); throws CException "invalid stoi argument" without digits and
// "stoi argument out of range" outside 32 bits.
int32_t ToInt(std::string_view text);

// The number at the start of the text in the "C" locale; 0 when there is none.
double ToNumber(std::string_view text);

// An expression over the numeric constants.
double Evaluate(std::string_view text, const NumericConstants& constants);

// The value truncated toward zero when it lies within [min, max] (bounds within ±2^53, exact as
// doubles); empty for a value out of range or not a number, which has no integer.
std::optional<int64_t> Truncated(double value, int64_t min, int64_t max);

// A boolean attribute; the error names the attribute and `owner` (the parameter's full name).
bool ToBool(const XmlAttribute* attribute, std::string_view owner);
// A boolean attribute that may also be written "${NAME}" with NAME a numeric constant, which
// counts as that constant rounded to an integer.
bool ToConstantBool(const XmlAttribute* attribute, std::string_view owner, const NumericConstants& constants);

} // namespace Norvane::WrapperLib::DescriptionValues
