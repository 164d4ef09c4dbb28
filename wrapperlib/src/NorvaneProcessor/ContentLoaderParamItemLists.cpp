#include "wrapperlib/src/NorvaneProcessor/ContentLoaderParams.h"

#include "basictools/CException.h"
#include "basictools/Version.h"
#include "basictools/stlutils/StringUtils.h"
#include "basictools/xml/xml_tools.h"
#include "wrapperlib/src/NorvaneProcessor/ContentLoaderValueReaders.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"
#include "wrapperlib/src/Params/ItemList.h"

#include <rapidxml/rapidxml.hpp>

#include <limits>

namespace Norvane::WrapperLib {
namespace {

using DescriptionValues::NameOf;
using DescriptionValues::ValueOf;

bool IsVersionedList(const XmlNode* child) {
  return NameOf(child) == "item_list" && xml_tools::FindAttribute(child, "version");
}

} // namespace

void ContentLoader::ReadParamItemList(const XmlNode* element, ParsingContext& context,
                                      ParameterDescriptor& descriptor) {
  descriptor.mHasItemList = true;
  descriptor.mItemList = nullptr;
  descriptor.mVersionedMappings.clear();

  bool versioned = false;
  bool plain = false;
  for (const XmlNode* child = element->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element)
      continue;
    (IsVersionedList(child) ? versioned : plain) = true;
  }
  if (versioned && plain)
    NV_THROW(descriptor.mName + ": can't have versionned item_list and normal items in the same param.");

  if (versioned) {
    for (const XmlNode* child = element->first_node(); child; child = child->next_sibling())
      if (child->type() == rapidxml::node_element)
        ReadVersionnedItemList(context, descriptor, child);
  } else {
    const bool strict = descriptor.mProcessorTarget != ProcessorTarget::NotTransmitted;
    descriptor.mItemList = &ReadUnversionnedItemList(element, context, descriptor.mName, strict);
  }

  const XmlAttribute* defaultItem = xml_tools::FindAttribute(element, "default_item").attribute;
  const std::size_t count = descriptor.mItemList ? descriptor.mItemList->GetCount() : 0;
  if (!defaultItem || count == 0) {
    descriptor.mDefaultValue.SetFloat(0.f);
    return;
  }
  const std::string text = ValueOf(defaultItem);
  const std::optional<int64_t> index =
      DescriptionValues::Truncated(DescriptionValues::Evaluate(text, context.mNumericConstants),
                                   std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  if (!index)
    NV_THROW(descriptor.mName + ": default_item " + text + " invalid. Parameter has " + std::to_string(count) +
             " discrete values.");
  if (*index < 0 || static_cast<uint64_t>(*index) >= count)
    NV_THROW(descriptor.mName + ": default_item " + std::to_string(*index) + " invalid. Parameter has " +
             std::to_string(count) + " discrete values.");
  const float value = count == 1 ? 0.f : static_cast<float>(*index) / static_cast<float>(count - 1);
  descriptor.mDefaultValue.SetFloat(value);
  descriptor.mResetValue = value;
}

void ContentLoader::ReadVersionnedItemList(ParsingContext& context, ParameterDescriptor& descriptor,
                                           const XmlNode* element) {
  const std::string name = xml_tools::GetRequiredAttribute(element, "name");
  const auto found = context.mItemLists.find(name);
  if (found == context.mItemLists.end())
    NV_THROW("Item List " + name + " not existing");
  const std::string versionText = xml_tools::GetRequiredAttribute(element, "version");
  const Version version = Version::Parse(stlutils::ReplaceAllVariables(versionText, context.mStringConstants));
  if (!descriptor.mVersionedMappings.empty() && !(descriptor.mVersionedMappings.back().mVersion <= version))
    NV_THROW("Versionned item lists must be ordered by version number");
  descriptor.mVersionedMappings.push_back(VersionedMapping{version, found->second, MappingTools::ParamMappingInfo()});
  descriptor.mItemList = found->second;
}

ParameterDescriptor& ContentLoader::BuildProgramChangeDescriptor(ParameterDescriptor& descriptor,
                                                                 InstrumentParamDesc& set, int channel) {
  descriptor = ParameterDescriptor();
  descriptor.mDefaultValue.SetFloat(0.f);
  descriptor.mVstFlags = VstFlag::ProgramChange;
  descriptor.mProcessorTarget = ProcessorTarget::NotTransmitted;
  descriptor.mFlags = (descriptor.mFlags | ParamFlag::IgnoreOnLoad) &
                      ~(ParamFlag::SavedInState | ParamFlag::SavedInPreset | ParamFlag::MidiAssignable);
  descriptor.mHasItemList = true;
  ItemList& list = set.AttachNewItemList(descriptor);
  constexpr int kPrograms = 128;
  list.mTexts.reserve(kPrograms);
  list.mProcessorValues.reserve(kPrograms);
  for (int program = 0; program < kPrograms; ++program) {
    list.mTexts.push_back(std::to_string(program));
    // Automatic: each item's value is its position, written out like every other list's.
    list.mProcessorValues.push_back(program);
  }
  descriptor.mName = "VST_ProgramChange_" + std::to_string(channel);
  descriptor.mDisplayName = descriptor.mName;
  return descriptor;
}

} // namespace Norvane::WrapperLib
