#include "wrapperlib/src/NorvaneProcessor/ContentLoaderParams.h"

#include "basictools/CException.h"
#include "basictools/Log.h"
#include "basictools/xml/xml_tools.h"
#include "wrapperlib/src/NorvaneProcessor/ContentLoaderNodeTemplates.h"
#include "wrapperlib/src/NorvaneProcessor/ContentLoaderValueReaders.h"
#include "wrapperlib/src/Params/ItemList.h"

#include <rapidxml/rapidxml.hpp>

#include <limits>

namespace Norvane::WrapperLib {
namespace {

using DescriptionValues::NameOf;
using DescriptionValues::ValueOf;

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

const XmlAttribute* AttributeOf(const XmlNode* node, std::string_view name) {
  return xml_tools::FindAttribute(node, name).attribute;
}

std::string OptionalValue(const XmlNode* node, std::string_view name) {
  const XmlAttribute* attribute = AttributeOf(node, name);
  return attribute ? ValueOf(attribute) : std::string();
}

// "nbblock": an expression truncated toward zero, 1 when absent, never negative.
int64_t ReadBlockCount(const XmlNode* block, const std::string& name, const ParsingContext& context) {
  const XmlAttribute* attribute = AttributeOf(block, "nbblock");
  if (!attribute)
    return 1;
  const std::string text = ValueOf(attribute);
  const std::optional<int64_t> count =
      DescriptionValues::Truncated(DescriptionValues::Evaluate(text, context.mNumericConstants), kInt32Min, kInt32Max);
  if (!count)
    NV_THROW("Bad nbblock in block " + name + ": " + text);
  if (*count < 0)
    NV_THROW("Bad nbblock in block " + name + ": " + std::to_string(*count));
  return *count;
}

int64_t ReadFirstBlock(const XmlNode* block, const std::string& name, const ParsingContext& context) {
  const XmlAttribute* attribute = AttributeOf(block, "firstblock");
  if (!attribute)
    return 1;
  const std::string text = ValueOf(attribute);
  const std::optional<int64_t> first =
      DescriptionValues::Truncated(DescriptionValues::Evaluate(text, context.mNumericConstants), kInt32Min, kInt32Max);
  if (!first)
    NV_THROW("Bad firstblock in block " + name + ": " + text);
  return *first;
}

bool ReadBlockBool(const XmlNode* block, std::string_view attributeName, const std::string& name, bool fallback) {
  const XmlAttribute* attribute = AttributeOf(block, attributeName);
  return attribute ? DescriptionValues::ToBool(attribute, name.empty() ? std::string("block") : name) : fallback;
}

uint64_t CheckedCount(uint64_t count, std::string_view container) {
  if (count > ContentLoader::kMaxParamsPerList)
    NV_THROW("Too many parameters in " + std::string(container) + ": more than " +
             std::to_string(ContentLoader::kMaxParamsPerList));
  return count;
}

// a + b and a × b for counts already checked against the limit (so that they cannot wrap).
uint64_t AddCount(uint64_t a, uint64_t b, std::string_view container) { return CheckedCount(a + b, container); }
uint64_t MultiplyCount(uint64_t count, uint64_t times, std::string_view container) {
  if (times != 0 && count > ContentLoader::kMaxParamsPerList / times)
    CheckedCount(ContentLoader::kMaxParamsPerList + 1, container);
  return CheckedCount(count * times, container);
}

std::string Join(const std::string& prefix, bool separator, const std::string& part, const char* glue) {
  return prefix + (separator ? glue : "") + part;
}

void ExpandBlock(const XmlNode* block, ParsingContext& context, ContentLoader::ParametersParsingHelper& helper,
                 const ContentLoader::BlockContext& outer) {
  const std::string name = xml_tools::GetRequiredAttribute(block, "name");
  const int64_t count = ReadBlockCount(block, name, context);
  const int64_t first = ReadFirstBlock(block, name, context);
  const XmlAttribute* groupName = AttributeOf(block, "group_name");
  const XmlAttribute* parentGroupName = AttributeOf(block, "parent_group_name");
  bool underscore = ReadBlockBool(block, "underscore", name, true);
  // A nameless grouping block adds no separator of its own.
  if (name.empty() && (groupName || parentGroupName) && count == 1)
    underscore = false;
  const bool keepProcessorName = ReadBlockBool(block, "block_procname_no_prefix", name, false);

  const XmlAttribute* nameListAttribute = AttributeOf(block, "name_list");
  const XmlAttribute* displayListAttribute = AttributeOf(block, "display_name_list");
  const ItemList* nameList =
      nameListAttribute ? &ContentLoader::FindBlockNameList(context, name, ValueOf(nameListAttribute), count) : nullptr;
  const ItemList* displayList =
      displayListAttribute ? &ContentLoader::FindBlockNameList(context, name, ValueOf(displayListAttribute), count)
                           : nullptr;
  const std::string processorName = OptionalValue(block, "block_procname");
  const XmlAttribute* displayName = AttributeOf(block, "display_name");
  const bool s = outer.mSeparator;

  for (int64_t i = 0; i < count; ++i) {
    const std::string k = std::to_string(i + 1);
    const std::string number = count == 1 ? std::string() : std::to_string(first + i);

    std::string instanceName;
    if (const XmlAttribute* own = AttributeOf(block, "block" + k + "_name"))
      instanceName = ValueOf(own);
    else if (nameList)
      instanceName = nameList->mTexts[static_cast<std::size_t>(i)];
    else
      instanceName = name + number;

    ContentLoader::BlockContext inner;
    inner.mNamePrefix = outer.mNamePrefix.empty() ? instanceName : Join(outer.mNamePrefix, s, instanceName, "_");

    std::string displayPart;
    if (const XmlAttribute* own = AttributeOf(block, "block" + k + "_displayname")) {
      displayPart = ContentLoader::ReplaceBlockIndices(ValueOf(own), inner.mNamePrefix, 0);
    } else if (displayList) {
      displayPart = displayList->mTexts[static_cast<std::size_t>(i)];
    } else if (displayName) {
      displayPart = ContentLoader::ReplaceBlockIndices(ValueOf(displayName), inner.mNamePrefix, 0);
      if (!displayPart.empty())
        displayPart += number;
    } else {
      displayPart = instanceName;
    }
    if (displayPart.empty())
      inner.mDisplayNamePrefix = outer.mDisplayNamePrefix;
    else
      inner.mDisplayNamePrefix =
          outer.mDisplayNamePrefix.empty() ? displayPart : Join(outer.mDisplayNamePrefix, s, displayPart, " ");

    const std::string processorPart = processorName.empty() ? std::string() : processorName + number;
    inner.mProcessorNamePrefix =
        outer.mProcessorNamePrefix.empty() ? processorPart : Join(outer.mProcessorNamePrefix, s, processorPart, "_");

    const std::string& label = displayPart.empty() ? instanceName : displayPart;
    const std::string group =
        groupName ? ContentLoader::ReplaceBlockIndices(ValueOf(groupName), inner.mNamePrefix, 0) : std::string();
    if (parentGroupName) {
      inner.mParentGroup = ValueOf(parentGroupName);
      inner.mGroup = groupName ? group : label;
      if (inner.mParentGroup.empty()) {
        inner.mParentGroup = outer.mParentGroup.empty() ? inner.mGroup : outer.mParentGroup + " " + inner.mGroup;
        inner.mGroup.clear();
      }
    } else if (!outer.mParentGroup.empty()) {
      inner.mParentGroup = outer.mParentGroup;
      inner.mGroup = groupName ? group : !outer.mGroup.empty() ? outer.mGroup : label;
    } else {
      inner.mParentGroup = groupName ? group : label;
      inner.mGroup = outer.mGroup;
    }
    inner.mSeparator = underscore;
    inner.mKeepProcessorName = keepProcessorName;
    ContentLoader::ReadAndInsertParamsTags(block, context, helper, inner);
  }
}

} // namespace

uint64_t ContentLoader::CountParams(const XmlNode* container, ParamCountTable& counts, ParsingContext& context) {
  const std::string_view tag = NameOf(container);
  uint64_t count = 0;
  // Included files first: their constants are known before any condition or block count of
  // this container is evaluated, and before the first parameter is read.
  for (const XmlNode* child = container->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element || NameOf(child) != "xmlfile_parameters")
      continue;
    const IncludedXmlFile included = ReadIncludedXmlFile(child, context);
    IncludeScope scope(context, included.mPath);
    ParseConstants(included.mRoot, context);
    count = AddCount(count, CountParams(included.mRoot, counts, context), tag);
  }
  for (const XmlNode* child = container->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element || NameOf(child) != "block")
      continue;
    const XmlAttribute* nameAttribute = AttributeOf(child, "name");
    const int64_t times = ReadBlockCount(child, nameAttribute ? ValueOf(nameAttribute) : std::string(), context);
    const uint64_t perInstance = CountParams(child, counts, context);
    count = AddCount(count, MultiplyCount(perInstance, static_cast<uint64_t>(times), tag), tag);
  }
  for (const XmlNode* child = container->first_node(); child; child = child->next_sibling())
    if (child->type() == rapidxml::node_element && NameOf(child) == "param")
      count = AddCount(count, 1, tag);
  for (const XmlNode* child = container->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element || NameOf(child) != "if")
      continue;
    ReadIfNode(child, context,
               [&](const XmlNode* node) { count = AddCount(count, CountParams(node, counts, context), tag); });
  }
  counts[container] = count;
  return count;
}

void ContentLoader::ReadAndInsertParamsTags(const XmlNode* container, ParsingContext& context,
                                            ParametersParsingHelper& helper, const BlockContext& block) {
  const std::string_view tag = NameOf(container);
  if (CLog::GetInstance()->IsEnabled("description", LogInfo))
    CLog::Log("description", LogInfo, "ReadAndInsertParamsTags ", tag, ", inBlockNodeName:", block.mNamePrefix);

  for (const XmlNode* child = container->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element)
      continue;
    const std::string_view childTag = NameOf(child);
    if (childTag == "if") {
      ReadIfNode(child, context, [&](const XmlNode* node) { ReadAndInsertParamsTags(node, context, helper, block); });
    } else if (childTag == "param") {
      ParameterDescriptor descriptor =
          ReadParamAttributes(child, context, helper.IsVst(), block, helper.GetDefaultProcessorInstance(),
                              helper.AllowsAssignableInternal(), helper.IsMidiAssignableByDefault());
      if (descriptor.mName == "PluginEnabled")
        CLog::Log("description", LogWarning,
                  "Deprecated mandatory parameter PluginEnabled found in xml parameters file, consider removing it.");
      helper.OnParamRead(descriptor, child);
      helper.Add(std::move(descriptor));
    } else if (childTag == "block") {
      ExpandBlock(child, context, helper, block);
    } else if (childTag == "xmlfile_parameters") {
      const IncludedXmlFile included = ReadIncludedXmlFile(child, context);
      IncludeScope scope(context, included.mPath);
      ReadItemLists(included.mRoot, context, false);
      ReadMappingTables(included.mRoot, context);
      ReadAndInsertParamsTags(included.mRoot, context, helper, block);
    } else if (childTag != "constants" && childTag != "item_list" && childTag != "mapping-table") {
      NV_THROW("Node not enabled " + std::string(childTag) + " under parent " + std::string(tag));
    }
  }
}

const ItemList& ContentLoader::FindBlockNameList(const ParsingContext& context, std::string_view blockName,
                                                 const std::string& listName, int64_t instanceCount) {
  const auto found = context.mItemLists.find(listName);
  if (found == context.mItemLists.end())
    NV_THROW("can't find item_list " + listName + " for block " + std::string(blockName));
  const ItemList& list = *found->second;
  if (static_cast<int64_t>(list.GetCount()) != instanceCount)
    NV_THROW("item_list " + listName + " has " + std::to_string(list.GetCount()) + " values but block " +
             std::string(blockName) + " expects " + std::to_string(instanceCount));
  return list;
}

} // namespace Norvane::WrapperLib
