#pragma once

#include "wrapperlib/src/NorvaneProcessor/ContentLoader.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include <cstddef>
#include <limits>
#include <string>

namespace Norvane::WrapperLib {

class InstrumentParamDesc;

struct ContentLoader::BlockContext {
  // Joined in front of parameter names and of nested instance names.
  std::string mNamePrefix;
  std::string mDisplayNamePrefix;
  std::string mProcessorNamePrefix;
  // Join with "_" (names) and a blank (display names); false joins without separator.
  bool mSeparator = true;
  // The innermost block's direct parameters keep their processor name without the name prefix.
  bool mKeepProcessorName = false;
  std::string mParentGroup;
  std::string mGroup;
};

// Lives for one reading of the "vst" and "internal" containers: knows which list is being read,
// enforces the order of automatable parameters and hands out identifiers.
class ContentLoader::ParametersParsingHelper {
public:
  ParametersParsingHelper(InstrumentParamDesc& set, bool isVst, bool midiCCHelpers, bool allowAssignableInternal,
                          bool midiAssignableByDefault);
  virtual ~ParametersParsingHelper();
  ParametersParsingHelper(const ParametersParsingHelper&) = delete;
  ParametersParsingHelper& operator=(const ParametersParsingHelper&) = delete;

  // Sees every parameter read from the description just before it is added; nothing here.
  virtual void OnParamRead(ParameterDescriptor& descriptor, const XmlNode* element);

  // Appends the descriptor to the current list under the next identifier. Throws CException for
  // an automatable VST parameter behind a non-automatable one, a duplicate name, and a list
  // already holding as many descriptors as were counted for it.
  void Add(const ParameterDescriptor& descriptor);
  void Add(ParameterDescriptor&& descriptor);

  // Size the current list may reach: the reserved room. Nothing is added past it.
  void SetCapacity(std::size_t capacity) { mCapacity = capacity; }
  std::size_t GetCapacity() const { return mCapacity; }

  InstrumentParamDesc& GetDescriptorSet() const { return mDescriptorSet; }
  ParamCountTable& GetCountTable() { return mCountTable; }
  bool IsVst() const { return mIsVst; }
  void SetIsVst(bool isVst) { mIsVst = isVst; }
  bool HasMidiCCHelpers() const { return mMidiCCHelpers; }
  bool IsAutomatableSoFar() const { return mAutomatableSoFar; }
  void SetAutomatableSoFar(bool automatable) { mAutomatableSoFar = automatable; }
  bool AllowsAssignableInternal() const { return mAllowAssignableInternal; }
  bool IsMidiAssignableByDefault() const { return mMidiAssignableByDefault; }
  const std::string& GetDefaultProcessorInstance() const { return mDefaultProcessorInstance; }
  void SetDefaultProcessorInstance(std::string instance) { mDefaultProcessorInstance = std::move(instance); }

private:
  void AddDescriptor(ParameterDescriptor&& descriptor);

  InstrumentParamDesc& mDescriptorSet;
  ParamCountTable mCountTable;
  bool mIsVst;
  bool mMidiCCHelpers;
  bool mAutomatableSoFar = true;
  bool mAllowAssignableInternal;
  bool mMidiAssignableByDefault;
  std::string mDefaultProcessorInstance;
  std::size_t mCapacity = std::numeric_limits<std::size_t>::max();
};

} // namespace Norvane::WrapperLib
