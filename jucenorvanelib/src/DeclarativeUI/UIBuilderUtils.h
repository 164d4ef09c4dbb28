#pragma once

#include "basictools/xml/XmlTypes.h"
#include "jucenorvanelib/src/DeclarativeUI/SShared.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// How a child walk expands control nodes; every nested expansion gets the same flags.
enum class ForEachChildFlags : uint32_t {
  None = 0,
  // Loop and array values are also numeric constants when they read as numbers.
  NumericAliases = 1,
  // Each titled <for> and <array> is timed in category "timing".
  TimeLoops = 2,
  // "array", "replace" and "group" are refused.
  ForbidArrays = 4,
};

constexpr ForEachChildFlags operator|(ForEachChildFlags left, ForEachChildFlags right) {
  return static_cast<ForEachChildFlags>(static_cast<uint32_t>(left) | static_cast<uint32_t>(right));
}
constexpr bool HasFlag(ForEachChildFlags flags, ForEachChildFlags flag) {
  return (static_cast<uint32_t>(flags) & static_cast<uint32_t>(flag)) != 0;
}

// Receives the ordinary elements that a child walk yields.
using ChildNodeVisitor = std::function<void(const XmlNode*)>;

// The constants of a <with> element, in document order.
struct WithConstants {
  std::vector<std::pair<std::string, std::string>> mStrings;
  std::vector<std::pair<std::string, double>> mDoubles;
  std::vector<std::pair<std::string, uint32_t>> mColours;
};

// Walks the element children of node in document order, expanding the control nodes of the GUI
// language (for, if, with, array, replace/group, template:ID, message) and handing every other
// element to the visitor. Constants a control node defines exist only while its body is walked,
// also when an error leaves it. Errors are CException.
void ForEachChildNode(const XmlNode* node, SShared& shared, ChildNodeVisitor visitor, ForEachChildFlags flags);
// The same; with a non-empty filter only ordinary elements of exactly that name reach the visitor.
void ForEachChildNodeImpl(const XmlNode* node, SShared& shared, std::string_view nameFilter,
                          ChildNodeVisitor visitor, ForEachChildFlags flags);

// Reads the groups src/string/double/color, src2/string2/... of a <with> element, evaluated.
WithConstants ParseWithNode(const XmlNode* withNode, SShared& shared);

// The style named by the raw attribute value; null attribute gives null, an unknown name throws.
const XmlNode* FindStyle(const XmlAttribute* attribute, const std::map<std::string, const XmlNode*, std::less<>>& styles);

// SShared::GetAttributeList with every item parsed as a colour expression.
std::vector<juce::Colour> GetColourListAttribute(std::string_view name, const XmlNode* node, const XmlNode* styleNode,
                                                 const SShared& shared, std::string_view separators);

// The extension of a path with its dot, lower-cased; empty when it has none.
std::string GetLowerCaseExtension(std::string_view path);

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
