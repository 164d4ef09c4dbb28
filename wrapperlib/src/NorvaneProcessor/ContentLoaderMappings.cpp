#include "wrapperlib/src/NorvaneProcessor/ContentLoader.h"

#include "basictools/CException.h"
#include "basictools/CLocaleNumbers.h"
#include "basictools/math/mapping/TablePotardMapping.h"
#include "basictools/xml/xml_tools.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"

#include <rapidxml/rapidxml.hpp>

#include <vector>

namespace Norvane::WrapperLib {
namespace {

bool IsValueSeparator(char c) { return c == 'f' || c == ',' || c == ' ' || c == '\t'; }

// The numbers of a "values" text: separators anywhere, each number read as a C float.
std::vector<float> ReadTableValues(const std::string& values, const std::string& name) {
  std::vector<float> table;
  const char* position = values.c_str();
  const char* const end = position + values.size();
  while (position < end) {
    if (IsValueSeparator(*position)) {
      ++position;
      continue;
    }
    const char* stop = position;
    const float value = CLocaleNumbers::Strtof(position, &stop);
    if (stop == position)
      NV_THROW("mapping-table '" + name + "': Can't convert value to float: " + std::string(position, end));
    table.push_back(value);
    position = stop;
  }
  return table;
}

} // namespace

void ContentLoader::ReadMappingTables(const XmlNode* root, ParsingContext& context) {
  if (!context.mDescriptorSet)
    NV_THROW("Custom mappings read without an instrument descriptor set.");
  auto& mappings = context.mDescriptorSet->GetCustomMappings();
  for (const XmlNode* node = root->first_node("mapping-table"); node; node = node->next_sibling("mapping-table")) {
    const std::string name = xml_tools::GetRequiredAttribute(node, "name");
    const std::string values = xml_tools::GetRequiredAttribute(node, "values");
    // Throws std::invalid_argument for an empty, not strictly increasing or not finite table.
    MappingTools::TablePotardMapping mapping(ReadTableValues(values, name));
    if (!mappings.try_emplace(name, std::move(mapping)).second)
      NV_THROW("Custom mapping '" + name + "' already defined");
  }
}

} // namespace Norvane::WrapperLib
