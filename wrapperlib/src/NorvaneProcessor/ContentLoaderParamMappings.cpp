#include "wrapperlib/src/NorvaneProcessor/ContentLoaderParams.h"

#include "basictools/CException.h"
#include "basictools/Version.h"
#include "basictools/math/mapping/PotardMappingUtils.h"
#include "basictools/stlutils/StringUtils.h"
#include "basictools/xml/xml_tools.h"
#include "wrapperlib/src/NorvaneProcessor/ContentLoaderValueReaders.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"

#include <rapidxml/rapidxml.hpp>

#include <cmath>
#include <limits>

namespace Norvane::WrapperLib {
namespace {

using DescriptionValues::NameOf;
using DescriptionValues::ValueOf;
using MappingTools::ParamMappingInfo;

std::string Prefixed(std::string_view fullName, const std::string& message) {
  return fullName.empty() ? message : std::string(fullName) + ": " + message;
}

// A bound of the mapping, evaluated over the numeric constants and kept as a float.
float ReadBound(const XmlAttribute* attribute, std::string_view attributeName, std::string_view fullName,
                const ParsingContext& context) {
  if (!attribute)
    NV_THROW(Prefixed(fullName, "Attribute (" + std::string(attributeName) + ") required not defined"));
  const std::string text = ValueOf(attribute);
  const double value = DescriptionValues::Evaluate(text, context.mNumericConstants);
  if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
    NV_THROW(Prefixed(fullName, std::string(attributeName) + " must evaluate to a finite 32-bit float: " + text));
  return static_cast<float>(value);
}

ParamMappingInfo MappingRecordFromName(const std::string& name) {
  return ParamMappingInfo(0.f, 1.f, MappingTools::PotardMappingUtils::GetMappingFromName(name));
}

} // namespace

ParamMappingInfo ContentLoader::CreateMappingRecord(const std::string& mappingName) {
  return MappingRecordFromName(mappingName);
}

std::optional<ParamMappingInfo> ContentLoader::ReadMappingAttributes(const MappingAttributes& attributes,
                                                                     std::string_view elementName,
                                                                     std::string_view fullName,
                                                                     ParsingContext& context) {
  const XmlAttribute* name = attributes[kMappingName];
  const XmlAttribute* min = attributes[kMappingMin];
  const XmlAttribute* max = attributes[kMappingMax];
  const XmlAttribute* table = attributes[kMappingTable];
  std::optional<ParamMappingInfo> result;
  if (name || min || max) {
    if (table)
      NV_THROW("mapping-table is not compatible with mapping, mapping-min, and mapping-max.");
    const std::string mappingName = name ? ValueOf(name) : std::string("linear");
    ParamMappingInfo record =
        context.mLoader ? context.mLoader->CreateMappingRecord(mappingName) : MappingRecordFromName(mappingName);
    if (!record.HasPlainOutput()) {
      const float low = ReadBound(min, kMappingAttributeNames[kMappingMin], fullName, context);
      const float high = ReadBound(max, kMappingAttributeNames[kMappingMax], fullName, context);
      ParamMappingInfo bounded(low, high, record.GetMapping());
      bounded.SetPrecisions(record.GetPrecision(), record.GetFinePrecision());
      bounded.SetReversed(record.IsReversed());
      record = bounded;
    }
    result = record;
  } else if (table) {
    const std::string tableName = ValueOf(table);
    if (!context.mDescriptorSet)
      NV_THROW("mapping-table '" + tableName + "' not found.");
    const auto& mappings = context.mDescriptorSet->GetCustomMappings();
    const auto found = mappings.find(tableName);
    if (found == mappings.end())
      NV_THROW("mapping-table '" + tableName + "' not found.");
    const MappingTools::TablePotardMapping& mapping = found->second;
    result =
        ParamMappingInfo(mapping.GetMinValue(), mapping.GetMaxValue(), MappingTools::ParamMapping::FromCustom(mapping));
  } else {
    return std::nullopt;
  }

  if (const XmlAttribute* precision = attributes[kMappingPrecision]) {
    const int32_t value = stlutils::AtoiPrefix(ValueOf(precision));
    int32_t fine = value;
    if (const XmlAttribute* finetune = attributes[kMappingPrecisionFinetune]) {
      const int32_t given = stlutils::AtoiPrefix(ValueOf(finetune));
      if (given != -1)
        fine = given;
    }
    result->SetPrecisions(value, fine);
  }
  if (const XmlAttribute* flipped = attributes[kMappingFlipped])
    result->SetReversed(DescriptionValues::ToBool(flipped, elementName));
  return result;
}

std::optional<ParamMappingInfo> ContentLoader::ReadMappingFromElement(const XmlNode* element, std::string_view fullName,
                                                                      ParsingContext& context) {
  MappingAttributes attributes{};
  for (std::size_t i = 0; i < kMappingAttributeCount; ++i)
    attributes[i] = xml_tools::FindAttribute(element, kMappingAttributeNames[i]).attribute;
  return ReadMappingAttributes(attributes, NameOf(element), fullName, context);
}

void ContentLoader::ReadMappingNode(const XmlNode* element, const MappingAttributes& attributes,
                                    ParameterDescriptor& descriptor, ParsingContext& context) {
  const std::string& fullName = descriptor.mName;
  if (std::optional<ParamMappingInfo> own = ReadMappingAttributes(attributes, NameOf(element), fullName, context)) {
    descriptor.mMapping = *own;
    if (DescriptionValues::FirstChildElement(element, "mapping"))
      NV_THROW(fullName + ": can't have <mapping> child node if the param already has mapping attributes");
    return;
  }

  bool any = false;
  for (const XmlNode* child = element->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element || NameOf(child) != "mapping")
      continue;
    const XmlAttribute* versionAttribute = xml_tools::FindAttribute(child, "version").attribute;
    if (!versionAttribute)
      NV_THROW(fullName + ": Attribute (version) required not defined");
    const Version version =
        Version::Parse(stlutils::ReplaceAllVariables(ValueOf(versionAttribute), context.mStringConstants));
    std::optional<ParamMappingInfo> mapping = ReadMappingFromElement(child, fullName, context);
    if (!mapping)
      NV_THROW(fullName + ": missing mapping info in <mapping> child node.");
    if (!descriptor.mVersionedMappings.empty() && !(descriptor.mVersionedMappings.back().mVersion <= version))
      NV_THROW("Versionned mappings must be ordered by version number");
    descriptor.mVersionedMappings.push_back(VersionedMapping{version, nullptr, std::move(*mapping)});
    any = true;
  }
  if (any)
    descriptor.mMapping = descriptor.mVersionedMappings.back().mMapping;
}

} // namespace Norvane::WrapperLib
