#include "wrapperlib/src/NorvaneProcessor/ContentLoaderParams.h"

#include "basictools/CException.h"
#include "basictools/Log.h"
#include "wrapperlib/src/NorvaneProcessor/ContentLoaderValueReaders.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"

#include <rapidxml/rapidxml.hpp>

#include <sstream>
#include <utility>

namespace Norvane::WrapperLib {
namespace {

using DescriptionValues::NameOf;

// The VST3 MIDI controller parameters that the description may declare, with their controllers.
struct MidiControllerParam {
  const char* name;
  int32_t controller;
};
constexpr MidiControllerParam kMidiControllerParams[] = {
    {"VST3_PitchBend", InstrumentParamDesc::kPitchBendController},
    {"VST3_AfterTouch", InstrumentParamDesc::kAfterTouchController},
    {"VST3_CtrlSustainOnOff", 64},
    {"VST3_CtrlSustenutoOnOff", 66},
    {"VST3_CtrlSoftPedalOnOff", 67},
    {"VST3_CtrlExpression", 11},
    {"VST3_CtrlModWheel", 1},
    {"VST3_CtrlBreath", 2},
    {"VST3_CtrlAllNotesOff", 123},
    {"VST3_CtrlAllSoundsOff", 120},
    {"VST3_CtrlOmniModeOff", 124},
    {"VST3_CtrlOmniModeOn", 125},
    {"VST3_CtrlPolyModeOnOff", 126},
    {"VST3_CtrlPolyModeOn", 127},
};

// The only child element of that name; CException when it is missing or repeated.
const XmlNode* SingleContainer(const XmlNode* root, const std::string& name) {
  const XmlNode* found = DescriptionValues::FirstChildElement(root, name);
  if (!found)
    NV_THROW("Node (" + name + ") required not defined ");
  for (const XmlNode* other = found->next_sibling(); other; other = other->next_sibling())
    if (other->type() == rapidxml::node_element && NameOf(other) == name)
      NV_THROW("Only one " + name + " node is allowed");
  return found;
}

std::size_t ListSize(const InstrumentParamDesc& set, bool isVst) {
  return isVst ? set.GetVstParamDescriptors().size() : set.GetInternalParamDescriptors().size();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ParametersParsingHelper

ContentLoader::ParametersParsingHelper::ParametersParsingHelper(InstrumentParamDesc& set, bool isVst,
                                                                bool midiCCHelpers, bool allowAssignableInternal,
                                                                bool midiAssignableByDefault)
    : mDescriptorSet(set), mIsVst(isVst), mMidiCCHelpers(midiCCHelpers),
      mAllowAssignableInternal(allowAssignableInternal), mMidiAssignableByDefault(midiAssignableByDefault) {
  mCountTable.reserve(100);
}

ContentLoader::ParametersParsingHelper::~ParametersParsingHelper() = default;

void ContentLoader::ParametersParsingHelper::OnParamRead(ParameterDescriptor&, const XmlNode*) {}

void ContentLoader::ParametersParsingHelper::Add(const ParameterDescriptor& descriptor) {
  AddDescriptor(ParameterDescriptor(descriptor));
}

void ContentLoader::ParametersParsingHelper::Add(ParameterDescriptor&& descriptor) {
  AddDescriptor(std::move(descriptor));
}

void ContentLoader::ParametersParsingHelper::AddDescriptor(ParameterDescriptor&& descriptor) {
  const std::size_t size = ListSize(mDescriptorSet, mIsVst);
  // The derived lists of the set refer to descriptors by address: a list never grows past the
  // room counted for it before the first descriptor was added.
  if (size >= mCapacity)
    NV_THROW("Parameter " + descriptor.mName + " exceeds the " + std::to_string(mCapacity) + " " +
             (mIsVst ? "vst" : "internal") + " parameters counted before reading.");
  if (descriptor.mDisplayName.empty())
    descriptor.mDisplayName = descriptor.mName;
  if (mIsVst) {
    const bool automatable = (descriptor.mVstFlags & VstFlag::CanAutomate) != 0;
    if (!mAutomatableSoFar && automatable)
      NV_THROW("Parameter " + descriptor.mName +
               " can't be automatable because the previous parameter  is non automatable.");
    if (!automatable)
      mAutomatableSoFar = false;
  }
  const ParamId id = static_cast<ParamId>(size) | (mIsVst ? 0 : kInternalParamBit);
  mDescriptorSet.AddDescriptor(mIsVst ? DescriptorList::Vst : DescriptorList::Internal, std::move(descriptor), id);
}

// ---------------------------------------------------------------------------------------------
// The two containers

std::unique_ptr<ContentLoader::ParametersParsingHelper>
ContentLoader::CreateParametersParsingHelper(InstrumentParamDesc& set, bool isVst, bool midiCCHelpers,
                                             bool allowAssignableInternal, bool midiAssignableByDefault) {
  return std::make_unique<ParametersParsingHelper>(set, isVst, midiCCHelpers, allowAssignableInternal,
                                                   midiAssignableByDefault);
}

void ContentLoader::ReadParamListNode(const XmlNode* list, ParsingContext& context, ParametersParsingHelper& helper) {
  ReadAndInsertParamsTags(list, context, helper, BlockContext{});
}

void ContentLoader::ReadParametersNode(const XmlNode* root) {
  const XmlNode* vst = SingleContainer(root, "vst");
  const XmlNode* internal = SingleContainer(root, "internal");
  if (!mContext.mDescriptorSet)
    NV_THROW("Parameters read without an instrument descriptor set.");
  InstrumentParamDesc& set = *mContext.mDescriptorSet;

  const std::unique_ptr<ParametersParsingHelper> helper =
      CreateParametersParsingHelper(set, true, mReadProcessors, mAllowAssignableInternal, mMidiAssignableByDefault);
  helper->SetDefaultProcessorInstance(mMainProcessorInstance);

  // Room for everything the reading will add, reserved before the first descriptor.
  const uint64_t vstCount = CountParams(vst, helper->GetCountTable(), mContext);
  const uint64_t internalCount = CountParams(internal, helper->GetCountTable(), mContext);
  const uint64_t vstReserved = kVstReservedParamCount + (mReadProcessors ? kMidiCCHelperParamCount : 0);
  const std::size_t vstStart = set.GetVstParamDescriptors().size();
  const std::size_t internalStart = set.GetInternalParamDescriptors().size();
  if (vstStart + vstCount + vstReserved > kMaxParamsPerList ||
      internalStart + internalCount + kInternalReservedParamCount > kMaxParamsPerList)
    NV_THROW("Too many parameters: " + std::to_string(vstCount) + " vst and " + std::to_string(internalCount) +
             " internal parameters counted, at most " + std::to_string(kMaxParamsPerList) +
             " per list with the built-in ones.");
  set.ReserveParamNames(set.GetParamIdsByName().size() + vstCount + vstReserved + internalCount +
                        kInternalReservedParamCount);

  const auto checkCount = [&set](bool isVst, std::size_t start, uint64_t counted) {
    const std::size_t read = ListSize(set, isVst) - start;
    if (read != counted)
      NV_THROW(std::string("Parameter count mismatch in ") + (isVst ? "vst" : "internal") + ": " +
               std::to_string(counted) + " counted, " + std::to_string(read) + " read.");
  };

  helper->SetCapacity(vstStart + vstCount);
  ReadParamListNode(vst, mContext, *helper);
  checkCount(true, vstStart, vstCount);

  if (mReadProcessors && CLog::GetInstance()->IsEnabled("parameters", LogInfo)) {
    std::ostringstream text;
    text << "VST Parameters:\n";
    uint32_t index = 0;
    for (const ParameterDescriptor& descriptor : set.GetVstParamDescriptors()) {
      if (!(descriptor.mVstFlags & VstFlag::CanAutomate))
        break;
      text << index++ << ": " << descriptor.mName << "\n";
    }
    CLog::Log("parameters", LogInfo, text.str());
  }

  for (const MidiControllerParam& param : kMidiControllerParams)
    set.InitMidiChannelParams(param.name, param.controller);

  CLog::Log("description", LogInfo, "[XML] Init Vst Reserved parameters.");
  helper->SetCapacity(vstStart + vstCount + vstReserved);
  InitVstReservedParameters(*helper, mReadProcessors);
  CLog::Log("description", LogInfo, "[XML] Init Vst Reserved parameters done.");

  helper->SetAutomatableSoFar(true);
  helper->SetIsVst(false);
  helper->SetCapacity(internalStart + internalCount);
  ReadParamListNode(internal, mContext, *helper);
  checkCount(false, internalStart, internalCount);

  helper->SetCapacity(internalStart + internalCount + kInternalReservedParamCount);
  InitInternalReservedParameters(*helper);
}

} // namespace Norvane::WrapperLib
