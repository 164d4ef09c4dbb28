#pragma once

#include "basictools/xml/XmlTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class SShared;

enum class TemplateAttributeType : int32_t {
  Double = 0,
  String = 1,
  Color = 2,
  // A number and its decimal text, truncated to an integer.
  Index = 3,
};

// One declared parameter of a component template.
struct TemplateAttribute {
  std::string name;
  // Constants already substituted when declared; empty when none was declared.
  std::string defaultValue;
  TemplateAttributeType type = TemplateAttributeType::String;
};

// A reusable piece of GUI XML: the element whose children are its body, its declared parameters
// in declaration order and the "templates" element it was read from.
struct ComponentTemplateDefinition {
  const XmlNode* bodyNode = nullptr;
  std::vector<TemplateAttribute> attributes;
  const XmlNode* sectionNode = nullptr;
};

// A constant that a template parameter replaced inside another template's body.
struct SavedTemplateConstant {
  enum Kind : int32_t { Number = 1, Text = 2, Colour = 3 };

  std::string name;
  Kind kind = Number;
  double number = 0.0;
  std::string text;
  uint32_t colour = 0;
};

// Parameter values of one instance: name -> raw text.
using TemplateInstanceValues = std::map<std::string, std::string, std::less<>>;

// Adds the element's attributes except "id" and "predefined-style", replacing earlier values.
// An empty value throws.
void CollectInstanceAttributes(const XmlNode* instanceNode, TemplateInstanceValues& values);

// Defines every declared parameter as a constant of its kind from the instance value or the
// default. Outside a template body an existing name throws; inside one its value is saved to
// `saved` and replaced. On failure nothing stays defined and the saved values are back.
void DefineTemplateAttributes(const TemplateInstanceValues& values, SShared& shared,
                              const std::vector<TemplateAttribute>& attributes,
                              std::vector<SavedTemplateConstant>& saved);

// Removes what DefineTemplateAttributes defined for the declarations, then puts the saved
// constants back (latest first, so a name saved twice ends with its oldest value). noexcept: it
// runs while an error unwinds.
void UndefineTemplateAttributes(SShared& shared, const std::vector<TemplateAttribute>& attributes,
                                std::vector<SavedTemplateConstant>& saved) noexcept;

// Removes a string constant under the key of the current syntax: "${name}" in syntax 1, the
// bare name from syntax 2.
void RemoveTextConstant(const std::string& name, SShared& shared);

// The key of a template's string constant in the current syntax.
std::string TextConstantKey(const std::string& name, const SShared& shared);

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
