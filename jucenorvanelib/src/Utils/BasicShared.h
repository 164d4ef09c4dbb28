#pragma once

#include "basictools/stlutils/StringMaps.h"
#include "basictools/xml/XmlTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
class Signals;
class Slots;
} // namespace DeclarativeUI

// Colour constants: name -> ARGB value as the colour reader produces it.
using ColourConstants = std::map<std::string, uint32_t, std::less<>>;

// The constants an XML builder collects while it reads its files (string, colour and numeric
// constants) and the syntax they are written in. Each builder derives its own shared object and
// resolves component names to their signals and slots. Not thread-safe: one builder thread.
class BasicShared {
public:
  BasicShared();
  virtual ~BasicShared();

  // The signals or slots of the component or action registered under the name; a builder
  // raises its own error for a name it does not know.
  virtual DeclarativeUI::Signals* GetSignals(const std::string& name) = 0;
  virtual DeclarativeUI::Slots* GetSlots(const std::string& name) = 0;
  // The text with the string constants substituted; builders may extend it.
  virtual std::string ExpandValueText(std::string_view text) const;

  // String-constant substitution in the current syntax mode, without any derived extension:
  // ${NAME} references with dollar syntax, else every constant name found in the text.
  std::string SubstituteStringConstants(std::string_view text) const;

  // The required attribute with the string constants substituted (base syntax mode).
  std::string GetRequiredAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                   std::string_view context) const;

  // False only when IS_USING_PLAYLISTS is defined and is not exactly 1.
  bool IsUsingPlaylists() const;

  StringTable mStringConstants;
  ColourConstants mColourConstants;
  NumericConstants mDoubleConstants;
  int32_t mSyntaxVersion = 1;
  bool mModernSyntax = false;
};

// The value of the string constant with exactly that name; throws when it is missing.
std::string GetConstStringAlias(const BasicShared& shared, std::string_view name);

} // namespace Norvane::JuceNorvaneLib
