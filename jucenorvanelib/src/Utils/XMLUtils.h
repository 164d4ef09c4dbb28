#pragma once

#include "basictools/stlutils/StringMaps.h"
#include "basictools/xml/XmlTypes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Norvane {
class XMLDocumentHolder;
}

namespace Norvane::JuceNorvaneLib {

class BasicShared;
class ForLoopVariable;
namespace DeclarativeUI {
class Signals;
class Slots;
} // namespace DeclarativeUI
struct ComponentSearchResult;

// The aliases of one duplication unit: name -> value, in name order.
using AliasMap = StringTable;

// Attribute reads shared by every reader of the GUI, SysEx-screen and actions files: lookup with
// a fallback node (the predefined style), typed and bounded reads whose numbers may be
// expressions over the numeric constants, the builder's constants and the connector checks.
// Every error is a CException.
namespace XMLUtils {

// Constants. A failed addition leaves the tables unchanged.
void AddStringConstant(BasicShared& shared, const std::string& name, const std::string& value, bool allowExisting);
void AddColorConstant(BasicShared& shared, const std::string& name, uint32_t colour, bool allowExisting);
void AddDoubleConstant(BasicShared& shared, const std::string& name, double value, bool allowExisting);

// The node's own attribute, else the fallback's; null when neither has it. A null node throws.
// An empty name takes the first attribute. Values are raw: nothing is substituted.
XmlAttribute* GetAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode);
// The same for the attribute named prefix + name.
XmlAttribute* GetPrefixedAttribute(std::string_view name, std::string_view prefix, const XmlNode* node,
                                   const XmlNode* fallbackNode);
// Whether the node, else the fallback, has an attribute whose name begins with the prefix.
bool HasAttributeWithPrefix(std::string_view prefix, const XmlNode* node, const XmlNode* fallbackNode);

std::string GetRequiredStringAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                       std::string_view context);
std::string GetStringAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                               std::string_view defaultValue);
bool GetBoolAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode, bool defaultValue);
// A value naming a numeric constant (bare or ${NAME}) is that constant rounded, which must be 0 or 1.
bool GetBoolAttributeWithConstants(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                   bool defaultValue, const NumericConstants& numericConstants);
// The value evaluated as an expression without constants; empty when the attribute is absent.
std::optional<double> EvaluateAttributeExpression(std::string_view name, const XmlNode* node,
                                                  const XmlNode* fallbackNode);

// Connection elements: "signal" + "src" name a signal, "slot" + "dest" a slot. Null when the
// element declares none; one attribute without its partner throws.
DeclarativeUI::Signals* CheckSignalConnectorAttributes(BasicShared& shared, const XmlNode* node, std::string& outSignal,
                                                       std::string& outSrc);
DeclarativeUI::Slots* CheckSlotConnectorAttributes(BasicShared& shared, const XmlNode* node, std::string& outSlot,
                                                   std::string& outDest);

// Truncates toward zero after checking that int32 holds the value (NaN and infinities do not):
// outside it the conversion is undefined. The error reads context + attribute + " value ...".
int32_t TruncateToInt32(double value, std::string_view context, std::string_view attribute);

// Loops and duplication (XMLUtilsLoops.cpp; see ForLoopVariable.h and DuplicationUnit.h).
// The variables of a "for" element: src, src2, ... then the "index" variable. Reads only: a
// failure leaves the constants as they were.
std::vector<ForLoopVariable> ParseForLoopAttributes(const XmlNode* forNode, const BasicShared& shared);
// Sets each alias's string constant (which must exist) to its value, constants substituted.
void ApplyAliasMap(const AliasMap& aliasMap, BasicShared& shared);
// Expands the node into its duplication units and calls the callback for every child named
// childName (every child when empty; never "replace") of each unit, with that unit's aliases
// applied. With numericConstants, an alias whose whole value is a number also sets the numeric
// constant. The last unit's values stay defined.
void ForEachAliasMap(const XmlNode* node, BasicShared& shared, std::string_view childName,
                     std::function<void(const XmlNode*)> callback, bool numericConstants);

// Component search (XMLUtilsComponentSearch.cpp; see ComponentSearchResult.h).
// The first element, depth first, whose "title" (constants substituted, cut at the first ':')
// equals the title; null when none does.
XmlNode* FindNodeByTitle(XmlNode* node, std::string_view title, const BasicShared& shared);
// Every element so named in the subtree, the node itself included, in document order.
std::vector<XmlNode*> CollectNodesByName(XmlNode* node, std::string_view name);
// Searches the GUI file folder/fileName for a component by title, through its "for" loops, then
// through the files it includes level by level. documentHolder keeps the last file read, which
// the result's node points into. A missing file or section gives an empty result.
ComponentSearchResult FindComponentInXMLFile(const std::string& folder, const std::string& fileName,
                                             std::string_view title, std::string_view sectionName,
                                             XMLDocumentHolder& documentHolder, BasicShared& shared, bool skipOwnSearch,
                                             bool searchIncludes);

namespace detail {

std::optional<double> EvaluateAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                        const NumericConstants& constants);
[[noreturn]] void ThrowRequiredMissing(std::string_view name, std::string_view context);
[[noreturn]] void ThrowTooBig(bool withContext, std::string_view context, std::string_view name,
                              const std::string& value, const std::string& maximum);
[[noreturn]] void ThrowOutOfRange(bool withContext, std::string_view context, std::string_view name, double value,
                                  const std::string& lowest, const std::string& highest);
// "%f" form: fixed notation with six decimals.
std::string FormatFixed(double value);

template <class T> std::string ValueText(T value) {
  if constexpr (std::is_integral_v<T>)
    return std::to_string(value);
  else
    return FormatFixed(static_cast<double>(value));
}

// Converts the evaluated value to T (integers truncate toward zero, float rounds to nearest)
// after checking in double that T can hold it, then applies the maximum.
template <class T>
T ConvertBounded(double value, bool withContext, std::string_view context, std::string_view name, T maximum) {
  static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> || std::is_same_v<T, std::size_t> ||
                    std::is_same_v<T, float> || std::is_same_v<T, double>,
                "bounded reads exist for int32, uint32, size_t, float and double");
  T converted;
  if constexpr (std::is_integral_v<T>) {
    const double truncated = std::trunc(value);
    const double lowest = static_cast<double>(std::numeric_limits<T>::min()); // 0 or -2^(n-1): exact
    const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);     // first value above max
    if (!(truncated >= lowest && truncated < limit))                          // NaN fails too
      ThrowOutOfRange(withContext, context, name, value, std::to_string(std::numeric_limits<T>::min()),
                      std::to_string(std::numeric_limits<T>::max()));
    converted = static_cast<T>(truncated);
  } else if constexpr (std::is_same_v<T, float>) {
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
      ThrowOutOfRange(withContext, context, name, value, FormatFixed(-std::numeric_limits<float>::max()),
                      FormatFixed(std::numeric_limits<float>::max()));
    converted = static_cast<float>(value);
  } else {
    converted = value;
  }
  if (converted > maximum)
    ThrowTooBig(withContext, context, name, ValueText(converted), ValueText(maximum));
  return converted;
}

} // namespace detail

// Bounded numeric reads: the value is an expression over the numeric constants; only the maximum
// is checked (strictly greater fails).
template <class T>
T GetRequiredBoundedAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                              const NumericConstants& numericConstants, std::string_view context, T maximum) {
  const std::optional<double> value = detail::EvaluateAttribute(name, node, fallbackNode, numericConstants);
  if (!value)
    detail::ThrowRequiredMissing(name, context);
  return detail::ConvertBounded<T>(*value, true, context, name, maximum);
}

template <class T>
T GetBoundedAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode, T defaultValue,
                      const NumericConstants& numericConstants, T maximum) {
  const std::optional<double> value = detail::EvaluateAttribute(name, node, fallbackNode, numericConstants);
  if (!value)
    return defaultValue;
  return detail::ConvertBounded<T>(*value, false, {}, name, maximum);
}

// Without constants: numbers and operators only.
template <class T>
T GetBoundedAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode, T defaultValue,
                      T maximum) {
  const std::optional<double> value = EvaluateAttributeExpression(name, node, fallbackNode);
  if (!value)
    return defaultValue;
  return detail::ConvertBounded<T>(*value, false, {}, name, maximum);
}

inline int32_t GetRequiredBoundedIntAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                              const NumericConstants& constants, std::string_view context,
                                              int32_t maximum) {
  return GetRequiredBoundedAttribute<int32_t>(name, node, fallbackNode, constants, context, maximum);
}
inline double GetRequiredBoundedDoubleAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                                const NumericConstants& constants, std::string_view context,
                                                double maximum) {
  return GetRequiredBoundedAttribute<double>(name, node, fallbackNode, constants, context, maximum);
}
inline float GetRequiredBoundedFloatAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                              const NumericConstants& constants, std::string_view context,
                                              float maximum) {
  return GetRequiredBoundedAttribute<float>(name, node, fallbackNode, constants, context, maximum);
}
inline double GetBoundedDoubleAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                        double defaultValue, const NumericConstants& constants, double maximum) {
  return GetBoundedAttribute<double>(name, node, fallbackNode, defaultValue, constants, maximum);
}
inline int32_t GetBoundedIntAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                      int32_t defaultValue, const NumericConstants& constants, int32_t maximum) {
  return GetBoundedAttribute<int32_t>(name, node, fallbackNode, defaultValue, constants, maximum);
}
inline uint32_t GetBoundedUIntAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                        uint32_t defaultValue, const NumericConstants& constants, uint32_t maximum) {
  return GetBoundedAttribute<uint32_t>(name, node, fallbackNode, defaultValue, constants, maximum);
}
inline float GetBoundedFloatAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                      float defaultValue, const NumericConstants& constants, float maximum) {
  return GetBoundedAttribute<float>(name, node, fallbackNode, defaultValue, constants, maximum);
}
inline std::size_t GetBoundedSizeAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                           std::size_t defaultValue, const NumericConstants& constants,
                                           std::size_t maximum) {
  return GetBoundedAttribute<std::size_t>(name, node, fallbackNode, defaultValue, constants, maximum);
}
// Without constants ("syntax_version" is read this way).
inline int32_t GetBoundedIntAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                      int32_t defaultValue, int32_t maximum) {
  return GetBoundedAttribute<int32_t>(name, node, fallbackNode, defaultValue, maximum);
}
inline float GetBoundedFloatAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                      float defaultValue, float maximum) {
  return GetBoundedAttribute<float>(name, node, fallbackNode, defaultValue, maximum);
}

} // namespace XMLUtils
} // namespace Norvane::JuceNorvaneLib
