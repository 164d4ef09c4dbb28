#pragma once

#include "basictools/CSingleton.h"
#include "basictools/xml/XmlTypes.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Norvane::JuceNorvaneLib {

class BasicShared;

// The library's palette of named colours and the parser of every colour written in GUI XML:
// JUCE colour names, hexadecimal literals, colour constants of the build, a constant with an
// alpha percentage ("NAME/50") and mixes ("mix(a,b,0.25)"). Message thread only.
class AColour : public CSingleton<AColour> {
  friend class CSingleton<AColour>;

public:
  // The palette entry; an unknown name is logged and gives opaque red so drawing never throws.
  static juce::Colour GetColour(std::string_view name);
  // Replaces a palette entry; the set of names is closed, an unknown one throws.
  static void SetColour(std::string_view name, juce::Colour colour);

  // A JUCE colour name or "#RRGGBB", "0xAARRGGBB", "RRGGBB"...; nothing when malformed.
  static std::optional<juce::Colour> ParseHexColour(std::string_view text);
  static juce::Colour ParseHexColourOrThrow(std::string_view text);
  // The colour constant named by the text, bare or wrapped in "${...}" or "{...}".
  static std::optional<juce::Colour> FindColourConstant(const BasicShared& shared, std::string_view text);
  // A colour expression of GUI XML; every failure throws CException.
  static juce::Colour ParseColour(const BasicShared& shared, std::string_view text);

  static juce::Colour GetColourFromAttribute(const XmlAttribute* attribute, const BasicShared& shared);
  static juce::Colour GetRequiredColourAttribute(std::string_view name, const XmlNode* node, const XmlNode* styleNode,
                                                 const BasicShared& shared, std::string_view context);
  static juce::Colour GetColourAttributeOr(std::string_view name, const XmlNode* node, const XmlNode* styleNode,
                                           juce::Colour defaultColour, const BasicShared& shared);

private:
  AColour();
  ~AColour() override;

  std::map<std::string, juce::Colour, std::less<>> mColours;
};

} // namespace Norvane::JuceNorvaneLib
