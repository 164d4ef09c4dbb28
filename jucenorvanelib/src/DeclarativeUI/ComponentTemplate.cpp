#include "jucenorvanelib/src/DeclarativeUI/ComponentTemplate.h"

#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"
#include "jucenorvanelib/src/AColour.h"
#include "jucenorvanelib/src/DeclarativeUI/SShared.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <type_traits>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {
namespace {

constexpr const char* kTemplatePrefix = "template:";

[[noreturn]] void ThrowAlreadyDefined(const std::string& attributeName) {
  NV_THROW(std::string(kTemplatePrefix) + ": attribute " + attributeName +
           " is already defined in the map, probably declared twice in the definition node");
}

// Writes value under name; an existing entry is an error at top level and is saved inside a
// template body (nested instances may reuse the outer instance's names).
template <class Table, class Value>
void DefineInTable(Table& table, const std::string& name, const std::string& attributeName, Value value,
                   SShared& shared, SavedTemplateConstant::Kind kind, std::vector<SavedTemplateConstant>& saved) {
  const auto found = table.find(name);
  if (found != table.end()) {
    if (!shared.mInTemplate)
      ThrowAlreadyDefined(attributeName);
    SavedTemplateConstant previous;
    previous.name = name;
    previous.kind = kind;
    if constexpr (std::is_same_v<Value, double>)
      previous.number = found->second;
    else if constexpr (std::is_same_v<Value, std::string>)
      previous.text = found->second;
    else
      previous.colour = found->second;
    saved.push_back(std::move(previous));
  }
  table.insert_or_assign(name, std::move(value));
}

void RemoveDeclared(SShared& shared, const TemplateAttribute& attribute) {
  switch (attribute.type) {
  case TemplateAttributeType::Double:
    shared.mDoubleConstants.erase(attribute.name);
    break;
  case TemplateAttributeType::String:
    RemoveTextConstant(attribute.name, shared);
    break;
  case TemplateAttributeType::Color:
    shared.mColourConstants.erase(attribute.name);
    break;
  case TemplateAttributeType::Index:
    shared.mDoubleConstants.erase(attribute.name);
    RemoveTextConstant(attribute.name, shared);
    break;
  }
}

void UndefineFirst(SShared& shared, const std::vector<TemplateAttribute>& attributes, std::size_t count,
                   std::vector<SavedTemplateConstant>& saved) noexcept {
  for (std::size_t index = 0; index < count; ++index)
    RemoveDeclared(shared, attributes[index]);
  // Latest first: a name replaced twice (declared twice in a nested instance) ends with the value
  // it had before the instance.
  for (auto entry = saved.rbegin(); entry != saved.rend(); ++entry) {
    switch (entry->kind) {
    case SavedTemplateConstant::Number:
      shared.mDoubleConstants.insert_or_assign(entry->name, entry->number);
      break;
    case SavedTemplateConstant::Text:
      shared.mStringConstants.insert_or_assign(entry->name, entry->text);
      break;
    case SavedTemplateConstant::Colour:
      shared.mColourConstants.insert_or_assign(entry->name, entry->colour);
      break;
    }
  }
  saved.clear();
}

void DefineOne(const TemplateAttribute& attribute, const std::string& value, SShared& shared,
               std::vector<SavedTemplateConstant>& saved) {
  const std::string& name = attribute.name;
  switch (attribute.type) {
  case TemplateAttributeType::Double: {
    const double number =
        ArithmeticExpression::Evaluate(shared.SubstituteStringConstants(value), shared.mDoubleConstants);
    DefineInTable(shared.mDoubleConstants, name, name, number, shared, SavedTemplateConstant::Number, saved);
    break;
  }
  case TemplateAttributeType::String:
    DefineInTable(shared.mStringConstants, TextConstantKey(name, shared), name,
                  shared.SubstituteStringConstants(value), shared, SavedTemplateConstant::Text, saved);
    break;
  case TemplateAttributeType::Color: {
    const uint32_t colour = AColour::ParseColour(shared, value).getARGB();
    DefineInTable(shared.mColourConstants, name, name, colour, shared, SavedTemplateConstant::Colour, saved);
    break;
  }
  case TemplateAttributeType::Index: {
    const int32_t index = XMLUtils::TruncateToInt32(ArithmeticExpression::Evaluate(value, shared.mDoubleConstants),
                                                    std::string(kTemplatePrefix) + ": attribute ", name);
    const std::string key = TextConstantKey(name, shared);
    // Both names are checked first so that a failure leaves neither half defined.
    if (!shared.mInTemplate && (shared.mDoubleConstants.contains(name) || shared.mStringConstants.contains(key)))
      ThrowAlreadyDefined(name);
    DefineInTable(shared.mDoubleConstants, name, name, static_cast<double>(index), shared,
                  SavedTemplateConstant::Number, saved);
    DefineInTable(shared.mStringConstants, key, name, std::to_string(index), shared,
                  SavedTemplateConstant::Text, saved);
    break;
  }
  }
}

} // namespace

void CollectInstanceAttributes(const XmlNode* instanceNode, TemplateInstanceValues& values) {
  for (const XmlAttribute* attribute = instanceNode->first_attribute(); attribute;
       attribute = attribute->next_attribute()) {
    const std::string_view name(attribute->name(), attribute->name_size());
    if (name == "id" || name == "predefined-style")
      continue;
    if (attribute->value_size() == 0)
      NV_THROW(std::string(kTemplatePrefix) + ": attribute has no value");
    values.insert_or_assign(std::string(name), std::string(attribute->value(), attribute->value_size()));
  }
}

void DefineTemplateAttributes(const TemplateInstanceValues& values, SShared& shared,
                              const std::vector<TemplateAttribute>& attributes,
                              std::vector<SavedTemplateConstant>& saved) {
  std::size_t defined = 0;
  try {
    for (const TemplateAttribute& attribute : attributes) {
      const auto given = values.find(attribute.name);
      const std::string* value = nullptr;
      if (given != values.end())
        value = &given->second;
      else if (attribute.type == TemplateAttributeType::String || !attribute.defaultValue.empty())
        value = &attribute.defaultValue;
      else
        NV_THROW(std::string(kTemplatePrefix) + ": attribute " + attribute.name +
                 " must be defined or have a default value");
      DefineOne(attribute, *value, shared, saved);
      ++defined;
    }
  } catch (...) {
    UndefineFirst(shared, attributes, defined, saved);
    throw;
  }
}

void UndefineTemplateAttributes(SShared& shared, const std::vector<TemplateAttribute>& attributes,
                                std::vector<SavedTemplateConstant>& saved) noexcept {
  UndefineFirst(shared, attributes, attributes.size(), saved);
}

void RemoveTextConstant(const std::string& name, SShared& shared) {
  shared.mStringConstants.erase(TextConstantKey(name, shared));
}

std::string TextConstantKey(const std::string& name, const SShared& shared) {
  return shared.mModernSyntax ? name : "${" + name + "}";
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
