#pragma once

#include "basictools/math/mapping/TablePotardMapping.h"
#include "basictools/stlutils/StringMaps.h"
#include "wrapperlib/src/Params/ItemList.h"
#include "wrapperlib/src/Params/ParamIds.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Norvane::WrapperLib {

// A slot-local identifier (or, in mProcessorLoadParams, an index) with its descriptor.
struct DescriptorRef {
  ParamId mId = 0;
  ParameterDescriptor* mDescriptor = nullptr;
};

enum class DescriptorList { Vst, Internal };

// Instrument number of this product.
inline constexpr int32_t kLumitoneInstrument = 52;

// The parameter descriptors of one instrument and the tables derived from them. Written while the
// processor description is read (and bound to the processor afterwards), then only read, from
// any thread, without a lock.
//
// The descriptor lists are deques: appending never moves a descriptor, so the references that
// the derived lists hold stay valid however many descriptors are added.
class InstrumentParamDesc {
public:
  // Controller numbers of the per-channel lists: 0..127 control changes, then these two.
  static constexpr int32_t kAfterTouchController = 128;
  static constexpr int32_t kPitchBendController = 129;
  // The MIDI controller helpers: 16 channels of 130 controllers from mFirstMIDIHelper on.
  static constexpr uint32_t kMidiHelperControllers = 130;
  static constexpr uint32_t kMidiHelperCount = 16 * kMidiHelperControllers;
  static constexpr uint32_t kUnsetMidiHelper = 0xFFFFFFFFu;

  enum LoadRow { InternalFloatRow = 0, InternalDataRow = 1, VstRow = 2 };
  enum LoadColumn { StateColumn = 0, PresetColumn = 1 };

  using DescriptorStore = std::deque<ParameterDescriptor>;
  using MidiControllerParams = std::map<int32_t, std::vector<std::optional<ParamId>>>;
  using MidiCCHelperParams = std::map<std::pair<int32_t, int32_t>, ParamId>;
  using ProcessorLoadParams = std::array<std::array<std::vector<DescriptorRef>, 2>, 3>;
  using CustomMappings = std::unordered_map<std::string, MappingTools::TablePotardMapping, StringHash, std::equal_to<>>;
  using ParamIdsByName = std::unordered_map<std::string, ParamId, StringHash, std::equal_to<>>;

  InstrumentParamDesc();
  ~InstrumentParamDesc();
  // Descriptors are referred to by address: a set is never copied.
  InstrumentParamDesc(const InstrumentParamDesc&) = delete;
  InstrumentParamDesc& operator=(const InstrumentParamDesc&) = delete;

  // The descriptor of a slot-local identifier; out of range, the fallback (logged).
  ParameterDescriptor& GetDescriptor(ParamId id);
  const ParameterDescriptor& GetDescriptor(ParamId id) const;
  // The same for the reserved parameters; out of range throws CException.
  ParameterDescriptor& GetDescriptorForNorvaneMandatoryParameter(ParamId id);

  uint32_t GetFirstMIDICCHelperVstIndex() const;
  void SetFirstMIDICCHelperVstIndex(uint32_t index) { mFirstMIDIHelper = index; }

  // Appends a descriptor under its slot-local identifier: the target list's size, with bit 31
  // for the internal list. Throws CException for a duplicate name or an identifier that is not
  // the next position of the list; either leaves every list unchanged.
  void AddDescriptor(DescriptorList target, const ParameterDescriptor& descriptor, ParamId id);
  void AddDescriptor(DescriptorList target, ParameterDescriptor&& descriptor, ParamId id);

  // Makes room in the name map for that many names in all, before a reading adds them.
  void ReserveParamNames(std::size_t count) { mParamIdsByName.reserve(count); }

  // Throws CException "<name>: duplicate parameter name." for a known name.
  void RegisterParamName(const std::string& name, ParamId id);
  std::optional<ParamId> GetParamIdFromName(std::string_view name) const;

  // Collects a VST3 MIDI controller parameter and its per-channel copies "Channel<k>_<name>".
  void InitMidiChannelParams(const std::string& name, int32_t controller);
  void RegisterMidiCCHelper(std::string_view name, int32_t channel, int32_t controller);

  bool SetDescriptorPlugInsBinding(ParamId id, std::optional<int32_t> preProcessorIndex, int32_t processorIndex);
  bool SetShouldBeSentToEngine(ParamId id);

  // A new empty list owned by this set.
  ItemList& CreateItemList();
  ItemList& AttachNewItemList(ParameterDescriptor& descriptor);

  // Debugging aid: the VST and internal parameter names of an instrument as XML. Throws
  // std::out_of_range for a number without a set; false when the file cannot be written.
  static bool DumpParamNamesToXml(int32_t instrument, const std::string& path);

  const DescriptorStore& GetVstParamDescriptors() const { return mVstParamDescriptors; }
  const DescriptorStore& GetInternalParamDescriptors() const { return mInternalParamDescriptors; }
  const MidiControllerParams& GetMidiControllerParams() const { return mMidiControllerParams; }
  const MidiCCHelperParams& GetMidiCCHelperParams() const { return mMidiCCHelperParams; }
  const std::vector<DescriptorRef>& GetMappingRoleParams() const { return mMappingRoleParams; }
  const std::vector<DescriptorRef>& GetPrefFileParams() const { return mPrefFileParams; }
  const std::vector<ParameterDescriptor*>& GetVersionedParams() const { return mVersionedParams; }
  const std::vector<ParamId>& GetStateOnlyParamIds() const { return mStateOnlyParamIds; }
  const std::vector<ParamId>& GetUnsavedKeptParamIds() const { return mUnsavedKeptParamIds; }
  const std::vector<ParamId>& GetOptimizeLoadParamIds() const { return mOptimizeLoadParamIds; }
  const std::vector<DescriptorRef>& GetEngineListenerParams() const { return mEngineListenerParams; }
  const ProcessorLoadParams& GetProcessorLoadParams() const { return mProcessorLoadParams; }
  const std::set<ParamId>& GetStreamParamIds() const { return mStreamParamIds; }
  const std::vector<std::unique_ptr<ItemList>>& GetItemLists() const { return mItemLists; }
  const ParamIdsByName& GetParamIdsByName() const { return mParamIdsByName; }
  const std::map<int32_t, ParamId>& GetParamIdsByProcessorIndex() const { return mParamIdsByProcessorIndex; }
  const ParameterDescriptor& GetFallbackDescriptor() const { return mFallbackDescriptor; }

  // Custom table mappings; the map keeps each mapping at its address, as descriptors point to it.
  CustomMappings& GetCustomMappings() { return mCustomMappings; }
  const CustomMappings& GetCustomMappings() const { return mCustomMappings; }

  const std::string& GetInstrumentVersionGenerated() const { return mInstrumentVersionGenerated; }
  void SetInstrumentVersionGenerated(std::string text) { mInstrumentVersionGenerated = std::move(text); }

  // Major, minor and bugfix version of the description (each at most 127).
  const std::array<uint8_t, 3>& GetVersion() const { return mVersion; }
  void SetVersion(uint8_t major, uint8_t minor, uint8_t bugfix) { mVersion = {major, minor, bugfix}; }

private:
  template <class Descriptor> void Add(DescriptorList target, Descriptor&& descriptor, ParamId id);
  void EnterInLists(ParameterDescriptor& descriptor, ParamId id);
  ParameterDescriptor* FindDescriptor(ParamId id);

  DescriptorStore mVstParamDescriptors;
  MidiControllerParams mMidiControllerParams;
  MidiCCHelperParams mMidiCCHelperParams;
  DescriptorStore mInternalParamDescriptors;
  std::vector<DescriptorRef> mMappingRoleParams;
  std::vector<DescriptorRef> mPrefFileParams;
  std::vector<ParameterDescriptor*> mVersionedParams;
  std::vector<ParamId> mStateOnlyParamIds;
  std::vector<ParamId> mUnsavedKeptParamIds;
  std::vector<ParamId> mOptimizeLoadParamIds;
  std::vector<DescriptorRef> mEngineListenerParams;
  ProcessorLoadParams mProcessorLoadParams;
  std::set<ParamId> mStreamParamIds;
  std::vector<std::unique_ptr<ItemList>> mItemLists;
  CustomMappings mCustomMappings;
  std::string mInstrumentVersionGenerated;
  ParameterDescriptor mFallbackDescriptor;
  uint32_t mFirstMIDIHelper = kUnsetMidiHelper;
  std::array<uint8_t, 3> mVersion = {0, 0, 0};
  ParamIdsByName mParamIdsByName;
  std::map<int32_t, ParamId> mParamIdsByProcessorIndex;
};

} // namespace Norvane::WrapperLib
