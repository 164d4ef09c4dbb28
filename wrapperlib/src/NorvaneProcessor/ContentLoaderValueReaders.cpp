#include "wrapperlib/src/NorvaneProcessor/ContentLoaderValueReaders.h"

#include "basictools/CException.h"
#include "basictools/CLocaleNumbers.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/xml/xml_tools.h"

#include <rapidxml/rapidxml.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace Norvane::WrapperLib::DescriptionValues {

std::string_view NameOf(const XmlNode* node) { return {node->name(), node->name_size()}; }
std::string_view NameOf(const XmlAttribute* attribute) { return {attribute->name(), attribute->name_size()}; }
std::string ValueOf(const XmlAttribute* attribute) { return {attribute->value(), attribute->value_size()}; }

const XmlNode* FirstChildElement(const XmlNode* node, std::string_view name) {
  for (const XmlNode* child = node->first_node(); child; child = child->next_sibling())
    if (child->type() == rapidxml::node_element && NameOf(child) == name)
      return child;
  return nullptr;
}

int32_t ToInt(std::string_view text) {
  std::size_t position = 0;
  while (position < text.size() && (text[position] == ' ' || (text[position] >= '\t' && text[position] <= '\r')))
    ++position;
  bool negative = false;
  if (position < text.size() && (text[position] == '+' || text[position] == '-'))
    negative = text[position++] == '-';
  const std::size_t digits = position;
  while (position < text.size() && text[position] >= '0' && text[position] <= '9')
    ++position;
  if (position == digits)
    NV_THROW("invalid stoi argument");
  // Magnitude first, so that the most negative value reads too.
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data() + digits, text.data() + position, magnitude);
  (void)end;
  constexpr uint64_t kLimit = uint64_t{std::numeric_limits<int32_t>::max()} + 1;
  if (error != std::errc() || magnitude > kLimit || (!negative && magnitude == kLimit))
    NV_THROW("stoi argument out of range");
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
}

double ToNumber(std::string_view text) { return CLocaleNumbers::Atof(std::string(text)); }

double Evaluate(std::string_view text, const NumericConstants& constants) {
  return ArithmeticExpression::Evaluate(text, constants);
}

std::optional<int64_t> Truncated(double value, int64_t min, int64_t max) {
  const double whole = std::trunc(value);
  // Compared as doubles: NaN fails both, and no out-of-range value is ever converted.
  if (!(whole >= static_cast<double>(min) && whole <= static_cast<double>(max)))
    return std::nullopt;
  return static_cast<int64_t>(whole);
}

bool ToBool(const XmlAttribute* attribute, std::string_view owner) {
  return xml_tools::StringToBool(ValueOf(attribute), owner, NameOf(attribute));
}

bool ToConstantBool(const XmlAttribute* attribute, std::string_view owner, const NumericConstants& constants) {
  const std::string value = ValueOf(attribute);
  std::string_view text = value;
  std::string rounded;
  if (text.size() > 3 && text.starts_with("${") && text.ends_with("}")) {
    const auto found = constants.find(text.substr(2, text.size() - 3));
    if (found != constants.end()) {
      const double number = std::round(found->second);
      // A constant too large for an integer is no boolean either: its text is refused below.
      rounded = std::fabs(number) < 1e15 ? std::to_string(static_cast<int64_t>(number)) : value;
      text = rounded;
    }
  }
  return xml_tools::StringToBool(text, owner, NameOf(attribute));
}

} // namespace Norvane::WrapperLib::DescriptionValues
