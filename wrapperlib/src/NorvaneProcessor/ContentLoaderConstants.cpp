#include "wrapperlib/src/NorvaneProcessor/ContentLoader.h"

#include "basictools/CException.h"
#include "basictools/Log.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/StringUtils.h"
#include "basictools/xml/xml_tools.h"
#include "wrapperlib/src/NorvaneProcessor/ContentLoaderNodeTemplates.h"

#include <rapidxml/rapidxml.hpp>

namespace Norvane::WrapperLib {
namespace {

// Characters that end a name token of the expression language.
constexpr std::string_view kReservedCharacters = " ()*/\\%+-<>=!&|";

std::string_view NameOf(const XmlNode* node) { return {node->name(), node->name_size()}; }

bool IgnoreIfExists(const XmlNode* node) {
  const xml_tools::FoundAttribute attribute = xml_tools::FindAttribute(node, "ignore-if-exists");
  return attribute && std::string_view(attribute.attribute->value(), attribute.attribute->value_size()) == "1";
}

void ReadIncludedConstants(const XmlNode* element, ParsingContext& context) {
  const ContentLoader::IncludedXmlFile included = ContentLoader::ReadIncludedXmlFile(element, context);
  IncludeScope scope(context, included.mPath);
  // An unsupported element ends only the included file's constants (it logs its own line).
  ContentLoader::ParseConstants(included.mRoot, context);
}

void ReadNumericConstant(const XmlNode* node, const std::string& name, ParsingContext& context) {
  NumericConstants& constants = context.mNumericConstants;
  if (constants.contains(name) && IgnoreIfExists(node))
    return;
  const std::string value = xml_tools::GetRequiredAttribute(node, "value");
  const double number = ArithmeticExpression::Evaluate(value, constants);
  if (name.find_first_of(kReservedCharacters) != std::string::npos)
    NV_THROW("Invalid arithmetic constant name \"" + name + "\": contains reserved characters (" +
             std::string(kReservedCharacters) + ")");
  if (!constants.emplace(name, number).second)
    NV_THROW("Arithmetic constant \"" + name + "\" already exists !");
}

void ReadTextConstant(const XmlNode* node, const std::string& name, ParsingContext& context) {
  StringTable& constants = context.mStringConstants;
  if (constants.contains(name) && IgnoreIfExists(node))
    return;
  const std::string value = xml_tools::GetRequiredAttribute(node, "value");
  std::string substituted = stlutils::ReplaceAllVariables(value, constants);
  // Substitution replaces names wherever they occur: no name may hold another.
  std::string existing;
  if (FindNestedConstantName(name, constants, existing))
    NV_THROW("Conflict in constant names (one is a substring of the other): " + name + " vs " + existing + " ");
  constants.emplace(name, std::move(substituted));
}

} // namespace

bool ContentLoader::ParseConstants(const XmlNode* element, ParsingContext& context) {
  const XmlNode* section = element->first_node("constants");
  if (!section)
    return true;
  for (const XmlNode* child = section->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element)
      continue;
    const std::string_view tag = NameOf(child);
    if (tag == "xmlfile") {
      ReadIncludedConstants(child, context);
      continue;
    }
    const std::string name = xml_tools::GetRequiredAttribute(child, "name");
    if (name.empty() || name.front() == '-' || (name.front() >= '0' && name.front() <= '9'))
      NV_THROW("Constants can't begin with a '-' or a number: " + name);
    if (tag == "double") {
      ReadNumericConstant(child, name, context);
    } else if (tag == "string") {
      ReadTextConstant(child, name, context);
    } else {
      CLog::Log("gui", LogError, "[XML] Constants Node not supported in param xml: ", tag, " title = ", name);
      return false;
    }
  }
  return true;
}

} // namespace Norvane::WrapperLib
