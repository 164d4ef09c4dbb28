#include "wrapperlib/src/NorvaneProcessor/ContentLoaderParams.h"

#include "basictools/CException.h"
#include "basictools/Log.h"
#include "basictools/stlutils/StringUtils.h"
#include "basictools/xml/xml_tools.h"
#include "wrapperlib/src/NorvaneProcessor/ContentLoaderValueReaders.h"
#include "wrapperlib/src/NorvaneProcessor/HostInfo.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessorDescriptors.h"
#include "wrapperlib/src/NorvaneProcessor/SamplesManagerRecord.h"

#include <rapidxml/rapidxml.hpp>
#include <tsl/robin_map.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Norvane::WrapperLib {
namespace {

using DescriptionValues::NameOf;
using DescriptionValues::ValueOf;

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr std::string_view kQuote = "\"";

// Every attribute name a "param" element may carry.
enum Attribute : std::size_t {
  // Identity and texts
  kName,
  kDisplayName,
  kShortDisplayName,
  kGroupName,
  kParentGroupName,
  kTextDesc,
  kUnit,
  kMidiPrefixName,
  // Processor binding
  kProcessorInstance,
  kProcessorParamName,
  kTransmittedToProcessor,
  kUpdatePresetChangeFromEngine,
  kPreprocessor,
  kSharedByPreAndProcessor,
  kSendToPreproDuringTransition,
  kTriggerTransition,
  // Value, reset and data
  kDefaultValNorm,
  kDefaultValNormEval,
  kDefaultValMapped,
  kResetable,
  kResetValNorm,
  kDefaultItem,
  kDataSize,
  kDataInitVal,
  kDataInitType,
  kVariableSize,
  // Host flags
  kVstNoFlag,
  kBypass,
  kAutomatable,
  kMidiCC,
  kIsMeterValue,
  kIsProgramChange,
  // MIDI
  kMidiAssignable,
  kRealTimeMidi,
  kRpnScaleFactor,
  // Mapping roles
  kMappable,
  kMappingParam,
  kNbMapping,
  kMappedSlot,
  kMapAssignable,
  kIsMappingParam,
  kIsMappingAmountParam,
  kIsMappingAmountEnvParam,
  kIsMappingBaseValueParam,
  kIsMappingTotalValueParam,
  kIsMappingMinValueParam,
  kIsMappingMaxValueParam,
  kMappableParam,
  kMappingIndex,
  kIsMacroNameParam,
  // Value mapping, in the order of ContentLoader::MappingAttribute
  kMapping,
  kMappingMin,
  kMappingMax,
  kMappingPrecision,
  kMappingPrecisionFinetune,
  kMappingFlipped,
  kMappingTable,
  // Persistence and behaviour
  kSavedInState,
  kSavedInPreset,
  kSavedInPrefFile,
  kNotSetModified,
  kIgnoreOnLoad,
  kResetOnLoad,
  kOptimizeSave,
  kOptimizeLoad,
  kOptimizeSaveLoad,
  kHideOnMono,
  kHistoryIgnoreFromUI,
  kHistoryIgnoreFromProcessor,
  kSavedInPresetIfUserChangeMacro,
  kParamTransferTarget,
  kIsAudioSampleObject,
  kDefaultSamplePath,
  kIsAudioSamplePath,
  kEngineListener,
  kCanLoseMessageFromProcessor,
  kStream,
  kSingleId,
  // Accepted, read elsewhere
  kSendAtEndLoading,
  kIsFileIndexer,
  kIndexerMaxPathsCount,
  kAttributeCount
};

constexpr std::string_view kAttributeNames[] = {
    "name",
    "display_name",
    "short_display_name",
    "group_name",
    "parent_group_name",
    "text_desc",
    "unit",
    "midiprefixname",
    "processor_instance",
    "processor_paramname",
    "transmittedtoprocessor",
    "updatepresetchangefromengine",
    "preprocessor",
    "shared_by_pre_and_processor",
    "send_to_prepro_during_transition",
    "trigger_transition",
    "defaultvalnorm",
    "defaultvalnormeval",
    "defaultvalmapped",
    "resetable",
    "resetvalnorm",
    "default_item",
    "datasize",
    "datainitval",
    "datainittype",
    "variablesize",
    "vstnoflag",
    "bypass",
    "automatable",
    "midicc",
    "ismetervalue",
    "isprogramchange",
    "midiassignable",
    "realtimemidi",
    "rpnscalefactor",
    "mappable",
    "mapping_param",
    "nb_mapping",
    "mapped_slot",
    "map_assignable",
    "is_mapping_param",
    "is_mapping_amount_param",
    "is_mapping_amount_env_param",
    "is_mapping_basevalue_param",
    "is_mapping_totalvalue_param",
    "is_mapping_minvalue_param",
    "is_mapping_maxvalue_param",
    "mappable_param",
    "mapping_index",
    "is_macro_name_param",
    "mapping",
    "mapping-min",
    "mapping-max",
    "mapping-precision",
    "mapping-precision-finetune",
    "mapping-flipped",
    "mapping-table",
    "savedinstate",
    "savedinpreset",
    "savedinpreffile",
    "notsetmodified",
    "ignoreonload",
    "resetonload",
    "optimizesave",
    "optimizeload",
    "optimizesaveload",
    "hide-on-mono",
    "historyignorefromUI",
    "historyignorefromprocessor",
    "savedinpresetifuserchangemacro",
    "param-transfer-target",
    "is_audio_sample_object",
    "default_sample_path",
    "is_audio_sample_path",
    "enginelistener",
    "can-lose-message-from-processor",
    "stream",
    "singleid",
    "sendatendloading",
    "is_file_indexer",
    "indexer_max_paths_count",
};
static_assert(std::size(kAttributeNames) == kAttributeCount && kAttributeCount == 81);
static_assert(kMappingTable - kMapping + 1 == ContentLoader::kMappingAttributeCount);

constexpr uint64_t Fnv1a(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// Attribute names by their hash, built once per process.
const tsl::robin_map<uint64_t, std::size_t>& AttributeTable() {
  static const tsl::robin_map<uint64_t, std::size_t> kTable = [] {
    tsl::robin_map<uint64_t, std::size_t> table;
    table.reserve(kAttributeCount);
    for (std::size_t i = 0; i < kAttributeCount; ++i)
      if (!table.emplace(Fnv1a(kAttributeNames[i]), i).second)
        NV_THROW("Parameter attribute names collide: " + std::string(kAttributeNames[i]));
    return table;
  }();
  return kTable;
}

std::string JoinPrefix(const std::string& prefix, bool separator, const std::string& value) {
  return prefix + (separator ? "_" : "") + value;
}

void SetBit(uint32_t& flags, uint32_t bit, bool value) {
  if (value)
    flags |= bit;
  else
    flags &= ~bit;
}

} // namespace

// The attributes of one "param" element, looked up by position.
struct ContentLoader::ParamAttributes {
  ParamAttributes(const XmlNode* element, ParsingContext& context) : mContext(context) {
    const auto& table = AttributeTable();
    for (const XmlAttribute* attribute = element->first_attribute(); attribute;
         attribute = attribute->next_attribute()) {
      const std::string_view name = NameOf(attribute);
      const auto found = table.find(Fnv1a(name));
      // An unknown name is ignored; a repeated one counts by its last occurrence.
      if (found != table.end() && kAttributeNames[found->second] == name)
        mValues[found->second] = attribute;
    }
  }

  const XmlAttribute* Get(std::size_t attribute) const { return mValues[attribute]; }
  bool Has(std::size_t attribute) const { return mValues[attribute] != nullptr; }
  std::string Text(std::size_t attribute) const { return ValueOf(mValues[attribute]); }
  // Throws the missing-attribute error when absent.
  std::string Required(std::size_t attribute) const {
    if (!Has(attribute))
      NV_THROW("Attribute (" + std::string(kAttributeNames[attribute]) + ") required not defined");
    return Text(attribute);
  }
  bool Bool(std::size_t attribute) const { return DescriptionValues::ToBool(mValues[attribute], mFullName); }
  bool ConstantBool(std::size_t attribute) const {
    return DescriptionValues::ToConstantBool(mValues[attribute], mFullName, mContext.mNumericConstants);
  }
  double Expression(std::size_t attribute) const {
    return DescriptionValues::Evaluate(Text(attribute), mContext.mNumericConstants);
  }
  // A value stored as a float: refused when a finite value has no float.
  float Float(std::size_t attribute, double value) const {
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
      NV_THROW(mFullName + ": " + std::string(kAttributeNames[attribute]) +
               " is out of the 32-bit float range: " + Text(attribute));
    return static_cast<float>(value);
  }
  int64_t Whole(std::size_t attribute, const std::string& text, int64_t min, int64_t max) const {
    const std::optional<int64_t> value =
        DescriptionValues::Truncated(DescriptionValues::Evaluate(text, mContext.mNumericConstants), min, max);
    if (!value)
      NV_THROW(mFullName + ": " + std::string(kAttributeNames[attribute]) + " must evaluate to a whole number from " +
               std::to_string(min) + " to " + std::to_string(max) + ": " + text);
    return *value;
  }

  ParsingContext& mContext;
  std::string mFullName;
  std::array<const XmlAttribute*, kAttributeCount> mValues{};
};

void ContentLoader::ReadMappingRoleAttribute(const ParamAttributes& attributes, ParameterDescriptor& descriptor,
                                             std::size_t attribute, uint32_t bit) {
  if (!attributes.Has(attribute))
    return;
  const bool value = attributes.Bool(attribute);
  SetBit(descriptor.mMappingFlags, bit, value);
  if (value && (descriptor.mMappingFlags & MappingFlag::IsMappingParam))
    NV_THROW("Param " + attributes.mFullName + " can't have is_mapping_param and " +
             std::string(kAttributeNames[attribute]) + " at the same time.");
  descriptor.mMappableParamName = ReplaceBlockIndices(attributes.Required(kMappableParam), attributes.mFullName, 0);
  const std::string index = ReplaceBlockIndices(attributes.Required(kMappingIndex), attributes.mFullName, 0);
  descriptor.mMappingIndex = static_cast<int32_t>(attributes.Whole(kMappingIndex, index, kInt32Min, kInt32Max));
}

ParameterDescriptor ContentLoader::ReadParamAttributes(const XmlNode* element, ParsingContext& context, bool isVst,
                                                       const BlockContext& block,
                                                       const std::string& defaultProcessorInstance,
                                                       bool allowAssignableInternal, bool midiAssignableByDefault) {
  ParameterDescriptor d;
  ParamAttributes a(element, context);

  // Names
  const std::string name = a.Required(kName);
  const std::string& prefix = block.mNamePrefix;
  const std::string fullName = prefix.empty() ? name
                               : name.empty() ? prefix
                                              : JoinPrefix(prefix, block.mSeparator, name);
  a.mFullName = fullName;
  d.mName = fullName;

  d.mDisplayName = a.Has(kDisplayName) ? ReplaceBlockIndices(a.Text(kDisplayName), fullName, 0) : name;
  if (!block.mDisplayNamePrefix.empty())
    d.mDisplayName =
        d.mDisplayName.empty() ? block.mDisplayNamePrefix : block.mDisplayNamePrefix + " " + d.mDisplayName;

  if (a.Has(kShortDisplayName))
    d.mShortDisplayName = ReplaceBlockIndices(a.Text(kShortDisplayName), fullName, 0);
  if (a.Has(kParentGroupName))
    d.mParentGroupName = a.Text(kParentGroupName);
  if (a.Has(kGroupName))
    d.mGroupName = a.Text(kGroupName);
  if (a.Has(kTextDesc))
    d.mTextDescription = a.Text(kTextDesc);
  if (d.mParentGroupName.empty() && !block.mParentGroup.empty())
    d.mParentGroupName = block.mParentGroup;
  if (d.mGroupName.empty() && !block.mGroup.empty())
    d.mGroupName = block.mGroup;

  // Processor binding
  std::string instance;
  if (a.Has(kProcessorInstance))
    instance = a.Text(kProcessorInstance);
  else if (defaultProcessorInstance.empty())
    NV_THROW("Attribute (processor_instance) required not defined");
  else
    instance = defaultProcessorInstance;
  const ProcessorDescriptor& processor = ProcessorDescriptors::GetInstance()->GetDescriptorByName(instance);
  if (processor.mProcessorInstanceName.empty())
    NV_THROW("Processor name not defined " + instance);
  d.mProcessorInstance = processor.mProcessorId;

  if (a.Has(kTransmittedToProcessor) && !a.Bool(kTransmittedToProcessor)) {
    d.mProcessorTarget = ProcessorTarget::NotTransmitted;
  } else {
    if (a.Has(kProcessorParamName)) {
      const std::string value = a.Text(kProcessorParamName);
      if (!block.mProcessorNamePrefix.empty())
        d.mProcessorParamName = value.empty() ? block.mProcessorNamePrefix
                                              : JoinPrefix(block.mProcessorNamePrefix, block.mSeparator, value);
      else if (!block.mKeepProcessorName && !prefix.empty())
        d.mProcessorParamName = JoinPrefix(prefix, block.mSeparator, value);
      else
        d.mProcessorParamName = value;
    } else {
      d.mProcessorParamName = fullName;
    }
    if (a.Has(kUpdatePresetChangeFromEngine))
      d.mUpdatePresetChangeFromEngine = a.Bool(kUpdatePresetChangeFromEngine);
  }

  // Routing
  const std::string q(kQuote);
  if (a.Has(kPreprocessor)) {
    if (d.mProcessorTarget == ProcessorTarget::NotTransmitted)
      NV_THROW(fullName + ": `preprocessor` param MUST have transmittedtoprocessor=" + q + "1" + q);
    if (a.Bool(kPreprocessor))
      d.mProcessorTarget = ProcessorTarget::PreProcessorOnly;
  }
  if (a.Has(kSharedByPreAndProcessor)) {
    if (d.mProcessorTarget == ProcessorTarget::NotTransmitted)
      NV_THROW(fullName + ": `shared_by_pre_and_processor` param MUST have transmittedtoprocessor=" + q + "1" + q);
    if (a.Bool(kSharedByPreAndProcessor)) {
      if (d.mProcessorTarget == ProcessorTarget::PreProcessorOnly)
        NV_THROW(fullName + ": `shared_by_pre_and_processor=" + q + "1" + q + "` and `processor=" + q + "1" + q +
                 "` are exclusive");
      d.mProcessorTarget = ProcessorTarget::SharedByPreAndProcessor;
    }
  }
  if (a.Has(kSendToPreproDuringTransition)) {
    if (d.mProcessorTarget != ProcessorTarget::PreProcessorOnly &&
        d.mProcessorTarget != ProcessorTarget::SharedByPreAndProcessor)
      NV_THROW(fullName + ": `send_to_prepro_during_transition=" + q + "1" + q + "` requires to have `preprocessor=" +
               q + "1" + q + "` or `shared_by_pre_and_processor=" + q + "1" + q + "`");
    d.mSendToPreProcessorDuringTransition = true;
  }
  if (a.Has(kTriggerTransition)) {
    if (d.mProcessorTarget == ProcessorTarget::NotTransmitted)
      NV_THROW(fullName + ": `trigger_transition=" + q + "1" + q +
               "` requires to be sent to processor or preprocessor");
    d.mTriggerTransition = true;
  }

  // Data
  const std::string dataType = a.Has(kDataInitType) ? a.Text(kDataInitType) : std::string("float");
  bool isData = false;
  if (dataType == "string") {
    if (isVst)
      NV_THROW("Param Data not allowed in vst params " + fullName);
    if (!a.Has(kDataInitVal))
      NV_THROW(fullName + ": a string data parameter needs its datainitval.");
    const std::string text = a.Text(kDataInitVal);
    if (static_cast<int64_t>(text.size()) > kMaxDataSize)
      NV_THROW(fullName + ": datainitval longer than " + std::to_string(kMaxDataSize) + " bytes.");
    d.mDefaultValue.SetData(text.data(), text.size());
    isData = true;
  } else if (!a.Has(kDataSize)) {
    if (DescriptionValues::FirstChildElement(element, "item") ||
        DescriptionValues::FirstChildElement(element, "item_list"))
      ReadParamItemList(element, context, d);
  } else {
    if (isVst)
      NV_THROW("Param Data not allowed in vst params " + fullName);
    const auto size = static_cast<std::size_t>(a.Whole(kDataSize, a.Text(kDataSize), 0, kMaxDataSize));
    std::vector<uint8_t> data(size, 0);
    if (a.Has(kDataInitVal)) {
      const std::string value = a.Text(kDataInitVal);
      if (dataType == "float") {
        if (size % 4 != 0)
          NV_THROW(fullName + ": When using datainitval, the datasize should be a multiple of 4");
        const float number = a.Float(kDataInitVal, DescriptionValues::ToNumber(value));
        for (std::size_t at = 0; at < size; at += sizeof(float))
          std::memcpy(data.data() + at, &number, sizeof(float));
      } else if (dataType == "byte") {
        const int32_t number = DescriptionValues::ToInt(value);
        if (number < 0 || number > 255)
          NV_THROW(fullName + ": byte datainitval must be between 0 and 255.");
        std::fill(data.begin(), data.end(), static_cast<uint8_t>(number));
      } else if (dataType == "bytes") {
        std::vector<std::string> parts;
        stlutils::SplitInto(value, parts, ",", false);
        if (parts.size() != size)
          NV_THROW(fullName + ": you need to provide as many values as there are bytes in the data. Expected `" +
                   std::to_string(size) + "` but found `" + std::to_string(parts.size()) + "`");
        for (std::size_t i = 0; i < size; ++i) {
          const int32_t number = DescriptionValues::ToInt(parts[i]);
          if (number < 0 || number > 255)
            NV_THROW(fullName + ": bytes datainitval must be between 0 and 255.");
          data[i] = static_cast<uint8_t>(number);
        }
      } else {
        NV_THROW(fullName + ": unknown value `" + dataType + "` for attribute `datainittype`");
      }
    }
    d.mDefaultValue.SetData(data.data(), size);
    isData = true;
  }
  if (isData && a.Has(kVariableSize) && a.Bool(kVariableSize)) {
    if (d.mProcessorTarget != ProcessorTarget::NotTransmitted)
      NV_THROW(fullName + ": variablesize param MUST have transmittedtoprocessor=" + q + "0" + q);
    d.mFlags |= ParamFlag::VariableSize;
  }

  if (a.Has(kSingleId))
    d.mSingleId = DescriptionValues::ToInt(ReplaceBlockIndices(a.Text(kSingleId), fullName, -1));

  // MIDI assignable
  if (isVst || allowAssignableInternal) {
    if (a.Has(kMidiAssignable))
      SetBit(d.mFlags, ParamFlag::MidiAssignable, a.Bool(kMidiAssignable));
    else if (!midiAssignableByDefault)
      d.mFlags &= ~ParamFlag::MidiAssignable;
  } else {
    if (a.Has(kMidiAssignable))
      NV_THROW("An internal parameter cannot be midiassignable : " + fullName);
    d.mFlags &= ~ParamFlag::MidiAssignable;
  }
  if (a.Has(kMidiPrefixName))
    d.mMidiPrefixName = a.Text(kMidiPrefixName);

  // Mapping roles
  if (a.Has(kMappable)) {
    SetBit(d.mMappingFlags, MappingFlag::Mappable, a.Bool(kMappable));
    d.mMappingParamName = ReplaceBlockIndices(a.Required(kMappingParam), fullName, 0);
    if (a.Has(kNbMapping))
      d.mMappingCount = static_cast<uint64_t>(a.Whole(kNbMapping, a.Text(kNbMapping), 0, kInt32Max));
    if (a.Has(kMappedSlot))
      d.mMappedSlot = DescriptionValues::ToInt(ReplaceBlockIndices(a.Text(kMappedSlot), fullName, 0));
    SetBit(d.mMappingFlags, MappingFlag::MapAssignable, a.Has(kMapAssignable) ? a.Bool(kMapAssignable) : true);
  }
  if (a.Has(kIsMappingParam)) {
    const bool value = a.Bool(kIsMappingParam);
    SetBit(d.mMappingFlags, MappingFlag::IsMappingParam, value);
    if (value) {
      d.mFlags |= ParamFlag::SavedInState | ParamFlag::SavedInPreset;
      const int32_t none = -1;
      d.mDefaultValue.SetData(&none, sizeof(none));
    }
    d.mMappableParamName = ReplaceBlockIndices(a.Required(kMappableParam), fullName, 0);
  }
  ReadMappingRoleAttribute(a, d, kIsMappingAmountParam, MappingFlag::IsMappingAmount);
  ReadMappingRoleAttribute(a, d, kIsMappingAmountEnvParam, MappingFlag::IsMappingAmountEnv);
  ReadMappingRoleAttribute(a, d, kIsMappingBaseValueParam, MappingFlag::IsMappingBaseValue);
  ReadMappingRoleAttribute(a, d, kIsMappingTotalValueParam, MappingFlag::IsMappingTotalValue);
  ReadMappingRoleAttribute(a, d, kIsMappingMinValueParam, MappingFlag::IsMappingMinValue);
  ReadMappingRoleAttribute(a, d, kIsMappingMaxValueParam, MappingFlag::IsMappingMaxValue);
  if (a.Has(kIsMacroNameParam)) {
    SetBit(d.mMappingFlags, MappingFlag::IsMacroName, a.Bool(kIsMacroNameParam));
    if ((d.mMappingFlags & MappingFlag::IsMacroName) &&
        (d.mMappingFlags & (MappingFlag::IsMappingParam | MappingFlag::IsMappingAmount)))
      NV_THROW("Param " + fullName +
               " can't have is_macro_name_param and is_mapping_param or is_mapping_amount_param at the same time.");
    if (d.mDefaultValue.IsFloat())
      NV_THROW("Parameter with is_macro_name_param must be a data parameter. (requires attribute datasize)");
  }

  // Value mapping
  MappingAttributes mapping{};
  for (std::size_t i = 0; i < kMappingAttributeCount; ++i)
    mapping[i] = a.Get(kMapping + i);
  ReadMappingNode(element, mapping, d, context);

  // Defaults
  const bool hasNorm = a.Has(kDefaultValNorm);
  const bool hasNormEval = a.Has(kDefaultValNormEval);
  const bool hasMapped = a.Has(kDefaultValMapped);
  if (hasNorm && hasNormEval)
    NV_THROW("Param " + fullName + ": can't have both defaultvalnorm and defaultvalnormeval.");
  if ((hasNorm || hasNormEval) && hasMapped)
    NV_THROW("Param " + fullName + ": can't have both defaultvalnorm and defaultvalmapped.");
  if (hasNorm || hasNormEval || hasMapped) {
    float value = 0.f;
    if (hasNorm)
      value = a.Float(kDefaultValNorm, DescriptionValues::ToNumber(a.Text(kDefaultValNorm)));
    else if (hasNormEval)
      value = a.Float(kDefaultValNormEval, a.Expression(kDefaultValNormEval));
    else
      value = MappingTools::MappedToNormalized(
          d.mMapping, a.Float(kDefaultValMapped, DescriptionValues::ToNumber(a.Text(kDefaultValMapped))));
    d.mDefaultValue.SetFloat(value);
    d.mResetValue = value;
  }
  if (a.Has(kResetable))
    d.mResetable = a.Bool(kResetable);
  if (a.Has(kResetValNorm))
    d.mResetValue = a.Float(kResetValNorm, DescriptionValues::ToNumber(a.Text(kResetValNorm)));

  // Host flags
  int vstFlagAttributes = 0;
  for (const std::size_t attribute : {kVstNoFlag, kBypass, kMidiCC, kIsMeterValue, kIsProgramChange})
    vstFlagAttributes += a.Has(attribute) ? 1 : 0;
  if (a.Has(kAutomatable) && stlutils::AtoiPrefix(a.Text(kAutomatable)) == 1)
    ++vstFlagAttributes;
  if (vstFlagAttributes > 1)
    NV_THROW("Attributes vstnoflag, bypass, automatable, midicc, and isprogramchange are exclusive.");
  if (!isVst) {
    if (vstFlagAttributes > 0)
      NV_THROW("Internal parameter " + fullName + " can't have vst flags.");
    d.mVstFlags = VstFlag::None;
  }
  if (a.Has(kVstNoFlag)) {
    if (a.Text(kVstNoFlag) != "1")
      NV_THROW("Useless parameters vstnoflag");
    d.mVstFlags = VstFlag::None;
  }
  if (a.Has(kBypass)) {
    if (a.Text(kBypass) != "1")
      NV_THROW("Useless parameters bypass");
    d.mVstFlags = VstFlag::Bypass | VstFlag::CanAutomate;
  }
  if (a.Has(kAutomatable)) {
    if (a.Expression(kAutomatable) != 0.0)
      CLog::Log("description", LogNotice, "Useless parameters CanAutomate for param ", fullName);
    else if (HostInfo::GetHostType() == HostInfo::kStudioOne)
      d.mVstFlags &= ~VstFlag::CanAutomate;
    else
      d.mVstFlags = VstFlag::ReadOnly;
  }
  if (a.Has(kMidiCC)) {
    if (a.Text(kMidiCC) == "0")
      NV_THROW("Useless parameters IsMidiCCHelper");
    d.mVstFlags = VstFlag::MidiCCHelper;
  }
  if (a.Has(kIsMeterValue)) {
    if (a.Text(kIsMeterValue) == "0")
      NV_THROW("Useless parameters metervalue");
    d.mVstFlags = VstFlag::MeterValue | VstFlag::ReadOnly;
    d.mFlags = (d.mFlags | ParamFlag::NotSetModified) & ~(ParamFlag::SavedInState | ParamFlag::SavedInPreset);
  }
  if (a.Has(kIsProgramChange) && a.Bool(kIsProgramChange))
    d.mVstFlags = VstFlag::ProgramChange;

  if (a.Has(kUnit)) {
    d.mUnit = a.Text(kUnit);
    if (d.mUnit == "noUnit")
      d.mUnit.clear();
  }

  // Persistence and behaviour
  if (a.Has(kSavedInPrefFile)) {
    if (a.ConstantBool(kSavedInPrefFile))
      d.mFlags = (d.mFlags | ParamFlag::SavedInPrefFile | ParamFlag::NotSetModified) &
                 ~(ParamFlag::SavedInState | ParamFlag::SavedInPreset);
    else
      d.mFlags &= ~ParamFlag::SavedInPrefFile;
  }
  if (a.Has(kNotSetModified)) {
    if (a.ConstantBool(kNotSetModified))
      d.mFlags = (d.mFlags | ParamFlag::NotSetModified) & ~(ParamFlag::SavedInState | ParamFlag::SavedInPreset);
    else
      d.mFlags &= ~ParamFlag::NotSetModified;
  }
  const auto constantBit = [&](std::size_t attribute, uint32_t bit) {
    if (a.Has(attribute))
      SetBit(d.mFlags, bit, a.ConstantBool(attribute));
  };
  const auto bit = [&](std::size_t attribute, uint32_t flag) {
    if (a.Has(attribute))
      SetBit(d.mFlags, flag, a.Bool(attribute));
  };
  constantBit(kSavedInState, ParamFlag::SavedInState);
  constantBit(kSavedInPreset, ParamFlag::SavedInPreset);
  constantBit(kSavedInPresetIfUserChangeMacro, ParamFlag::SavedInPresetIfUserChangeMacro);
  constantBit(kHistoryIgnoreFromUI, ParamFlag::HistoryIgnoreFromUI);
  constantBit(kHistoryIgnoreFromProcessor, ParamFlag::HistoryIgnoreFromProcessor);
  bit(kIgnoreOnLoad, ParamFlag::IgnoreOnLoad);
  bit(kResetOnLoad, ParamFlag::ResetOnLoad);
  if (a.Has(kEngineListener))
    d.mEngineListener = a.Bool(kEngineListener);
  if (a.Has(kCanLoseMessageFromProcessor))
    d.mCanLoseMessageFromProcessor = a.Bool(kCanLoseMessageFromProcessor);

  const std::string ignoreOnLoadConflict = fullName + ": Can't have optimizeload and ignoreonload on a parameter.";
  if (a.Has(kOptimizeSaveLoad)) {
    if (a.Has(kOptimizeSave) || a.Has(kOptimizeLoad))
      NV_THROW(fullName + ": Can't have " + (a.Has(kOptimizeSave) ? "optimizesave" : "optimizeload") +
               " if optimizesaveload is present.");
    if (d.mFlags & ParamFlag::IgnoreOnLoad)
      NV_THROW(ignoreOnLoadConflict);
    const bool value = a.Bool(kOptimizeSaveLoad);
    SetBit(d.mFlags, ParamFlag::OptimizeSave | ParamFlag::OptimizeLoad, value);
  } else {
    if (a.Has(kOptimizeSave) && a.Bool(kOptimizeSave))
      d.mFlags |= ParamFlag::OptimizeSave;
    if (a.Has(kOptimizeLoad)) {
      if (d.mFlags & ParamFlag::IgnoreOnLoad)
        NV_THROW(ignoreOnLoadConflict);
      if (a.Bool(kOptimizeLoad))
        d.mFlags |= ParamFlag::OptimizeLoad;
    }
  }

  if (a.Has(kStream)) {
    d.mStream = DescriptionValues::ToInt(a.Text(kStream));
    d.mHasStream = true;
  }
  bit(kHideOnMono, ParamFlag::HideOnMono);

  // Audio samples
  if (a.Has(kIsAudioSampleObject) && a.Bool(kIsAudioSampleObject)) {
    const std::string path = a.Has(kDefaultSamplePath) ? a.Text(kDefaultSamplePath) : std::string();
    if (path.size() > ISamplesManager::kMaxPathLength)
      NV_THROW(fullName + ": default_sample_path is longer than " + std::to_string(ISamplesManager::kMaxPathLength) +
               " characters.");
    const ISamplesManager::AudioSample sample(path, a.Has(kDefaultSamplePath) ? 0 : -1);
    d.mFlags |= ParamFlag::IsAudioSampleObject | ParamFlag::VariableSize;
    if (d.mProcessorTarget != ProcessorTarget::NotTransmitted)
      NV_THROW(fullName + ": audio sample object param MUST have processor_paramname=" + q + "DONT_TRANSMIT_TO_ENGINE" +
               q);
    static const RawAudioSampleWriter kRawWriter;
    const ISamplesManager& samples = context.mLoader ? context.mLoader->GetSamplesManager() : kRawWriter;
    const std::string record = samples.SerializeAudioSample(sample);
    d.mDefaultValue.SetData(record.data(), record.size());
  } else if (a.Has(kIsAudioSamplePath) && a.Bool(kIsAudioSamplePath)) {
    if (a.Has(kDefaultSamplePath))
      NV_THROW(fullName + ": default_sample_path must be on the audio_sample_object, not on the audio_sample_path.");
    d.mFlags |= ParamFlag::IsAudioSamplePath;
    d.mDefaultValue.SetData(nullptr, 260);
  }

  if (a.Has(kRpnScaleFactor)) {
    const float factor = a.Float(kRpnScaleFactor, DescriptionValues::ToNumber(a.Text(kRpnScaleFactor)));
    if (factor != 0.f)
      d.mRpnScaleFactor = factor;
  }
  constantBit(kRealTimeMidi, ParamFlag::RealTimeMidi);
  constantBit(kParamTransferTarget, ParamFlag::ParamTransferTarget);
  return d;
}

std::string ContentLoader::ReplaceBlockIndices(std::string_view text, std::string_view fullName, int32_t offset) {
  static constexpr std::string_view kToken = "IDX_";
  std::string result(text);
  std::size_t position = result.find(kToken);
  while (position != std::string::npos) {
    const std::size_t nameStart = position + kToken.size();
    const std::size_t nameEnd = std::min(result.find_first_of("_ ", nameStart), result.find(kToken, nameStart));
    const std::string blockName =
        result.substr(nameStart, nameEnd == std::string::npos ? std::string::npos : nameEnd - nameStart);
    if (blockName.empty())
      NV_THROW("Empty block name in '" + std::string(text) + "' for parameter " + std::string(fullName));

    std::string digits;
    for (std::size_t search = 0;; ++search) {
      const std::size_t occurrence = fullName.find(blockName, search);
      if (occurrence == std::string_view::npos)
        NV_THROW("Couldn't find idx in block " + blockName + " for parameter " + std::string(fullName));
      std::size_t at = occurrence + blockName.size();
      while (at < fullName.size() && fullName[at] >= '0' && fullName[at] <= '9')
        digits.push_back(fullName[at++]);
      // An occurrence that ends the name ends the search too, without digits.
      if (!digits.empty() || occurrence + blockName.size() == fullName.size())
        break;
      search = occurrence;
    }

    std::optional<int32_t> index;
    try {
      if (!digits.empty())
        index = DescriptionValues::ToInt(digits);
    } catch (const CException&) {
    }
    if (!index)
      NV_THROW("Bad block index for parameter " + std::string(fullName) + ": " + digits);
    const std::string number = std::to_string(int64_t{*index} + offset);
    result.replace(position, nameStart + blockName.size() - position, number);
    position = result.find(kToken, position + number.size());
  }
  return result;
}

} // namespace Norvane::WrapperLib
