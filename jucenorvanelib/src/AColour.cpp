#include "jucenorvanelib/src/AColour.h"

#include "basictools/CException.h"
#include "basictools/Log.h"
#include "basictools/stlutils/StringUtils.h"
#include "jucenorvanelib/src/Utils/BasicShared.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cmath>
#include <regex>
#include <vector>

namespace Norvane::JuceNorvaneLib {
namespace {

bool IsHexDigit(char character) {
  return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f') ||
         (character >= 'A' && character <= 'F');
}

// Substitution that leaves unknown references alone: a failed lookup falls through to the next form.
std::string SubstituteLenient(const BasicShared& shared, std::string_view text) {
  if (shared.mModernSyntax)
    return stlutils::ReplaceKnownVariables(text, shared.mStringConstants);
  return stlutils::ReplaceAllVariables(text, shared.mStringConstants);
}

} // namespace

AColour::AColour() {
  static constexpr std::pair<const char*, juce::uint32> kPalette[] = {
      {"combobox-text", 0xFFFFFFFF},
      {"combobox-bg", 0xFF050505},
      {"popupmenu-bg", 0xFF2E3033},
      {"popupmenu-active-bg", 0xFF1B1C1F},
      {"popupmenu-text", 0xFFF0F0F0},
      {"popupmenu-active-text", 0xFFFFFFFF},
      {"popupmenu-separator-color", 0xFFF0F0F0},
      {"popupmenu-header-color", 0xFFF0F0F0},
      {"scrollbar-bg", 0x00FFFFFF},
      {"scrollbar-thumb", 0xFF878584},
      {"label-passive", 0xFF7AACDE},
      {"label-active-blue", 0xFFBFDFFF},
      {"label-active-orange", 0xFFFF9900},
      {"bg-darkblue", 0xFF0F1D2A},
      {"spark-darkgrey", 0xFF1A1A1A},
      {"spark-grey", 0xFFD1D1D1},
      {"spark-blue", 0xFF008FF7},
      {"sc-default-text", 0xFF000000},
      {"sc-hover", 0x00FFFFFF},
      {"window-bg", 0xFF27272D},
      {"window-title-text", 0xFFB3B3B3},
      {"window-title-text-inactive", 0xFFB3B3B3},
      {"window-title-bg", 0xFF111015},
  };
  for (const auto& [name, argb] : kPalette)
    mColours.emplace(name, juce::Colour(argb));
}

AColour::~AColour() = default;

juce::Colour AColour::GetColour(std::string_view name) {
  AColour* table = GetInstance();
  const auto found = table->mColours.find(name);
  if (found != table->mColours.end())
    return found->second;
  NV_LOG_AT("gui", LogError, "Colour ", name, " not found.");
  return juce::Colour(0xFFFF0000);
}

void AColour::SetColour(std::string_view name, juce::Colour colour) {
  AColour* table = GetInstance();
  const auto found = table->mColours.find(name);
  if (found == table->mColours.end())
    NV_THROW("Colour " + std::string(name) + " not defined.");
  found->second = colour;
}

std::optional<juce::Colour> AColour::ParseHexColour(std::string_view text) {
  const juce::String juceText(text.data(), text.size());
  const juce::Colour named = juce::Colours::findColourForName(juceText, juce::Colours::white);
  if (named != juce::Colours::white || text == "white")
    return named;

  std::string_view digits = text;
  if (digits.starts_with('#'))
    digits.remove_prefix(1);
  else if (digits.starts_with("0x") || digits.starts_with("0X"))
    digits.remove_prefix(2);
  if ((digits.size() != 6 && digits.size() != 8) || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
    return std::nullopt;
  juce::uint32 value = 0;
  for (const char digit : digits)
    value = (value << 4) | static_cast<juce::uint32>(juce::CharacterFunctions::getHexDigitValue(
                               static_cast<juce::juce_wchar>(static_cast<unsigned char>(digit))));
  if (digits.size() == 6)
    value |= 0xFF000000u;
  return juce::Colour(value);
}

juce::Colour AColour::ParseHexColourOrThrow(std::string_view text) {
  if (const auto colour = ParseHexColour(text))
    return *colour;
  NV_THROW("Attribute color malformed " + std::string(text));
}

std::optional<juce::Colour> AColour::FindColourConstant(const BasicShared& shared, std::string_view text) {
  std::string_view name = text;
  if (name.size() >= 3 && name.starts_with("${") && name.ends_with('}'))
    name = name.substr(2, name.size() - 3);
  else if (name.size() >= 2 && name.starts_with('{') && name.ends_with('}'))
    name = name.substr(1, name.size() - 2);
  const auto found = shared.mColourConstants.find(name);
  if (found == shared.mColourConstants.end())
    return std::nullopt;
  return juce::Colour(found->second);
}

juce::Colour AColour::ParseColour(const BasicShared& shared, std::string_view text) {
  if (text.empty())
    NV_THROW("Attribute color empty");

  if (text.find("mix") != std::string_view::npos) {
    static const std::regex kMix(R"(mix\((.*),(.*),([+-]?([0-9]*[.])?[0-9]+)\))", std::regex::ECMAScript);
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_match(text.begin(), text.end(), match, kMix))
      NV_THROW("Attribute color malformed " + std::string(text) +
               ". Expecting color formated as mix(colorA,colorB,amountOfB).");
    const juce::Colour first = ParseColour(shared, std::string_view(match[1].first, match[1].second));
    const juce::Colour second = ParseColour(shared, std::string_view(match[2].first, match[2].second));
    const float amount = std::clamp(std::stof(match[3].str()), 0.0f, 1.0f);
    return first.interpolatedWith(second, amount);
  }

  if (text.find('/') != std::string_view::npos) {
    std::vector<std::string> parts;
    stlutils::SplitInto(text, parts, "/", false);
    if (parts.size() != 2)
      NV_THROW("Attribute color malformed " + std::string(text) +
               ". Expecting color formated as COLOR_NAME/alpha_value.");
    std::optional<juce::Colour> colour = FindColourConstant(shared, parts[0]);
    if (!colour)
      colour = FindColourConstant(shared, SubstituteLenient(shared, parts[0]));
    if (!colour)
      NV_THROW(parts[0] + " is not a valid color constant name.");
    const double percentage = std::clamp(static_cast<double>(std::stof(parts[1])), 0.0, 100.0);
    // nearbyint: ties to even, so 255 at 50% gives 128.
    const double alpha = std::nearbyint(static_cast<double>(colour->getAlpha()) * percentage * 0.01);
    return colour->withAlpha(static_cast<juce::uint8>(std::min(255.0, alpha)));
  }

  if (const auto constant = FindColourConstant(shared, text))
    return *constant;
  if (const auto constant = FindColourConstant(shared, SubstituteLenient(shared, text)))
    return *constant;
  if (const auto literal = ParseHexColour(text))
    return *literal;
  return ParseHexColourOrThrow(shared.SubstituteStringConstants(text));
}

juce::Colour AColour::GetColourFromAttribute(const XmlAttribute* attribute, const BasicShared& shared) {
  if (!attribute)
    NV_THROW("Attribute color empty - should be tested before calling function");
  return ParseColour(shared, std::string_view(attribute->value(), attribute->value_size()));
}

juce::Colour AColour::GetRequiredColourAttribute(std::string_view name, const XmlNode* node, const XmlNode* styleNode,
                                                 const BasicShared& shared, std::string_view context) {
  const XmlAttribute* attribute = XMLUtils::GetAttribute(name, node, styleNode);
  if (!attribute) {
    std::string message = context.empty() ? std::string() : std::string(context) + ": ";
    NV_THROW(message + "Attribute (" + std::string(name) + ") required not defined");
  }
  return GetColourFromAttribute(attribute, shared);
}

juce::Colour AColour::GetColourAttributeOr(std::string_view name, const XmlNode* node, const XmlNode* styleNode,
                                           juce::Colour defaultColour, const BasicShared& shared) {
  const XmlAttribute* attribute = XMLUtils::GetAttribute(name, node, styleNode);
  return attribute ? GetColourFromAttribute(attribute, shared) : defaultColour;
}

} // namespace Norvane::JuceNorvaneLib
