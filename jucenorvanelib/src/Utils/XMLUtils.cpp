#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/xml/xml_tools.h"
#include "jucenorvanelib/src/Utils/BasicShared.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdio>

namespace Norvane::JuceNorvaneLib::XMLUtils {
namespace {

std::string_view NameOf(const XmlNode* node) { return {node->name(), node->name_size()}; }
std::string_view NameOf(const XmlAttribute* attribute) { return {attribute->name(), attribute->name_size()}; }
std::string_view ValueOf(const XmlAttribute* attribute) { return {attribute->value(), attribute->value_size()}; }

XmlAttribute* FindOwnAttribute(const XmlNode* node, std::string_view name) {
  for (XmlAttribute* attribute = node->first_attribute(); attribute; attribute = attribute->next_attribute())
    if (name.empty() || NameOf(attribute) == name)
      return attribute;
  return nullptr;
}

XmlAttribute* FindOwnPrefixedAttribute(const XmlNode* node, std::string_view name, std::string_view prefix) {
  for (XmlAttribute* attribute = node->first_attribute(); attribute; attribute = attribute->next_attribute()) {
    const std::string_view full = NameOf(attribute);
    if (full.size() == prefix.size() + name.size() && full.starts_with(prefix) && full.substr(prefix.size()) == name)
      return attribute;
  }
  return nullptr;
}

bool HasOwnAttributeWithPrefix(const XmlNode* node, std::string_view prefix) {
  for (const XmlAttribute* attribute = node->first_attribute(); attribute; attribute = attribute->next_attribute())
    if (NameOf(attribute).starts_with(prefix))
      return true;
  return false;
}

const NumericConstants& EmptyConstants() {
  static const NumericConstants empty;
  return empty;
}

// Value of the attribute with the string constants substituted in the base syntax mode, or "".
std::string ReadConnectorAttribute(const BasicShared& shared, const XmlNode* node, std::string_view name) {
  const XmlAttribute* attribute = GetAttribute(name, node, nullptr);
  return attribute ? shared.SubstituteStringConstants(ValueOf(attribute)) : std::string();
}

// Both attributes empty: no connection; exactly one: an error naming both.
bool CheckPair(const XmlNode* node, const std::string& first, std::string_view firstName, const std::string& second,
               std::string_view secondName) {
  if (first.empty() && second.empty())
    return false;
  const std::string nodeName(NameOf(node));
  if (second.empty())
    NV_THROW(nodeName + ": can't have attribute " + std::string(firstName) + " without attribute " +
             std::string(secondName) + ".");
  if (first.empty())
    NV_THROW(nodeName + ": can't have attribute " + std::string(secondName) + " without attribute " +
             std::string(firstName) + ".");
  return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Constants

void AddStringConstant(BasicShared& shared, const std::string& name, const std::string& value, bool allowExisting) {
  if (!shared.mModernSyntax) {
    // Without dollar syntax names are found anywhere in a text, so none may contain another.
    for (const auto& [existing, existingValue] : shared.mStringConstants) {
      if (existing.find(name) == std::string::npos && name.find(existing) == std::string::npos)
        continue;
      if (existing != name)
        NV_THROW("Conflict in constant names (one is a substring of the other): " + name + " vs " + existing + " ");
      if (!allowExisting)
        NV_THROW("String constant " + name + " already exists !");
      break;
    }
  }
  if (shared.mStringConstants.contains(name)) {
    if (!allowExisting)
      NV_THROW("String constant " + name + " already exists !");
    return;
  }
  shared.mStringConstants.emplace(name, value);
}

void AddColorConstant(BasicShared& shared, const std::string& name, uint32_t colour, bool allowExisting) {
  if (!shared.mColourConstants.emplace(name, colour).second && !allowExisting)
    NV_THROW("Color constant " + name + " already exists !");
}

void AddDoubleConstant(BasicShared& shared, const std::string& name, double value, bool allowExisting) {
  if (!shared.mDoubleConstants.emplace(name, value).second && !allowExisting)
    NV_THROW("Double constant " + name + "already exists !");
}

// ---------------------------------------------------------------------------------------------
// Lookup

XmlAttribute* GetAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode) {
  if (!node)
    NV_THROW("Node null when accessing to attribute " + std::string(name));
  if (XmlAttribute* own = FindOwnAttribute(node, name))
    return own;
  return fallbackNode ? FindOwnAttribute(fallbackNode, name) : nullptr;
}

XmlAttribute* GetPrefixedAttribute(std::string_view name, std::string_view prefix, const XmlNode* node,
                                   const XmlNode* fallbackNode) {
  if (!node)
    NV_THROW("Node null when accessing to attribute " + std::string(prefix) + std::string(name));
  if (XmlAttribute* own = FindOwnPrefixedAttribute(node, name, prefix))
    return own;
  return fallbackNode ? FindOwnPrefixedAttribute(fallbackNode, name, prefix) : nullptr;
}

bool HasAttributeWithPrefix(std::string_view prefix, const XmlNode* node, const XmlNode* fallbackNode) {
  return (node && HasOwnAttributeWithPrefix(node, prefix)) ||
         (fallbackNode && HasOwnAttributeWithPrefix(fallbackNode, prefix));
}

// ---------------------------------------------------------------------------------------------
// Typed reads

std::string GetRequiredStringAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                       std::string_view context) {
  const XmlAttribute* attribute = GetAttribute(name, node, fallbackNode);
  if (!attribute)
    detail::ThrowRequiredMissing(name, context);
  return std::string(ValueOf(attribute));
}

std::string GetStringAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                               std::string_view defaultValue) {
  const XmlAttribute* attribute = GetAttribute(name, node, fallbackNode);
  return std::string(attribute ? ValueOf(attribute) : defaultValue);
}

bool GetBoolAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode, bool defaultValue) {
  const XmlAttribute* attribute = GetAttribute(name, node, fallbackNode);
  if (!attribute)
    return defaultValue;
  return xml_tools::StringToBool(ValueOf(attribute), NameOf(node), name);
}

bool GetBoolAttributeWithConstants(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                   bool defaultValue, const NumericConstants& numericConstants) {
  const XmlAttribute* attribute = GetAttribute(name, node, fallbackNode);
  if (!attribute)
    return defaultValue;
  std::string_view value = ValueOf(attribute);
  std::string_view constantName = value;
  if (constantName.size() >= 3 && constantName.starts_with("${") && constantName.ends_with("}"))
    constantName = constantName.substr(2, constantName.size() - 3);
  if (const auto found = numericConstants.find(constantName); found != numericConstants.end()) {
    const double constant = found->second;
    // Rounded to the nearest integer: only 0 and 1 survive the boolean conversion.
    const std::string text = std::isfinite(constant) && std::fabs(constant) < 9.2e18
                                 ? std::to_string(std::llround(constant))
                                 : detail::FormatFixed(constant);
    return xml_tools::StringToBool(text, NameOf(node), name);
  }
  return xml_tools::StringToBool(value, NameOf(node), name);
}

std::optional<double> EvaluateAttributeExpression(std::string_view name, const XmlNode* node,
                                                  const XmlNode* fallbackNode) {
  return detail::EvaluateAttribute(name, node, fallbackNode, EmptyConstants());
}

// ---------------------------------------------------------------------------------------------
// Connectors

DeclarativeUI::Signals* CheckSignalConnectorAttributes(BasicShared& shared, const XmlNode* node, std::string& outSignal,
                                                       std::string& outSrc) {
  outSignal = ReadConnectorAttribute(shared, node, "signal");
  outSrc = ReadConnectorAttribute(shared, node, "src");
  if (!CheckPair(node, outSignal, "signal", outSrc, "src"))
    return nullptr;
  return shared.GetSignals(outSrc);
}

DeclarativeUI::Slots* CheckSlotConnectorAttributes(BasicShared& shared, const XmlNode* node, std::string& outSlot,
                                                   std::string& outDest) {
  outSlot = ReadConnectorAttribute(shared, node, "slot");
  outDest = ReadConnectorAttribute(shared, node, "dest");
  if (!CheckPair(node, outSlot, "slot", outDest, "dest"))
    return nullptr;
  return shared.GetSlots(outDest);
}

// ---------------------------------------------------------------------------------------------
// Bounded reads

namespace detail {

std::optional<double> EvaluateAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                        const NumericConstants& constants) {
  const XmlAttribute* attribute = GetAttribute(name, node, fallbackNode);
  if (!attribute)
    return std::nullopt;
  return ArithmeticExpression::Evaluate(ValueOf(attribute), constants);
}

void ThrowRequiredMissing(std::string_view name, std::string_view context) {
  std::string message;
  if (!context.empty()) {
    message.append(context);
    message.append(": ");
  }
  message.append("Attribute (");
  message.append(name);
  message.append(") required not defined");
  NV_THROW(message);
}

void ThrowTooBig(bool withContext, std::string_view context, std::string_view name, const std::string& value,
                 const std::string& maximum) {
  std::string message;
  if (withContext) {
    message.append(context);
    message.append(": ");
  }
  message.append("attribute ");
  message.append(name);
  message.append(" too big: " + value + " (max " + maximum + ")");
  NV_THROW(message);
}

void ThrowOutOfRange(bool withContext, std::string_view context, std::string_view name, double value,
                     const std::string& lowest, const std::string& highest) {
  std::string message;
  if (withContext) {
    message.append(context);
    message.append(": ");
  }
  message.append("attribute ");
  message.append(name);
  message.append(" out of range: " + FormatFixed(value) + " (the type holds " + lowest + " to " + highest + ")");
  NV_THROW(message);
}

std::string FormatFixed(double value) {
  const int size = std::snprintf(nullptr, 0, "%f", value);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, "%f", value);
  return text;
}

} // namespace detail

} // namespace Norvane::JuceNorvaneLib::XMLUtils
