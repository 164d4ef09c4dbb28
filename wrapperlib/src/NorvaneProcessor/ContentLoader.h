#pragma once

#include "basictools/MultiThreadLoader.h"
#include "basictools/stlutils/StringMaps.h"
#include "basictools/xml/XmlTypes.h"
#include "wrapperlib/src/NorvaneProcessor/ParsingContext.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Norvane {
class XMLDocumentHolder;
}
namespace Norvane::MappingTools {
class ParamMappingInfo;
}

namespace Norvane::WrapperLib {

class ItemList;
class InstrumentParamDesc;
class ISamplesManager;
struct ParameterDescriptor;

// Reads the processor description (the product's "<name>.xml" and the files it includes) into
// the instrument's descriptor set and the process-wide ProcessorDescriptors, once per process
// and path through MultiThreadLoader::Load. Every fault of the document fails the whole read.
class ContentLoader : public MultiThreadLoader {
public:
  // Longest item text accepted, in bytes.
  static constexpr std::size_t kMaxItemTextLength = 256;
  // Most items one range item may generate.
  static constexpr uint64_t kMaxRangeItems = 100000;

  // `readProcessors`: read the "processor" elements (the plug-in's own start-up read); cleared
  // when only another instrument's parameter descriptors are wanted.
  ContentLoader(int32_t instrument, bool readProcessors, std::vector<std::string> controllerNames);
  ~ContentLoader() override;

  // 1 when the document was read, 2 on failure (logged). The host name plays no part.
  int ReadContent(const std::string& hostName) override;

  // An included file, parsed once per read and owned by the context's include cache.
  struct IncludedXmlFile {
    XMLDocumentHolder* mDocument = nullptr;
    XmlNode* mRoot = nullptr;
    std::string mPath; // absolute
  };
  // Resolves the element's "filename" against the folder of the file being read. Files outside
  // the top-level document's folder are refused.
  static IncludedXmlFile ReadIncludedXmlFile(const XmlNode* element, ParsingContext& context);

  // Reads the "constants" child of the element; false when it holds an unsupported element.
  static bool ParseConstants(const XmlNode* element, ParsingContext& context);

  // Reads every "item_list" child of the root into the registry (emptied first when asked).
  static void ReadItemLists(const XmlNode* root, ParsingContext& context, bool emptyFirst);
  // The list described by the element's children. `listName` is for messages; `strict` makes
  // a missing "processorvalue" an error once the list has explicit values.
  static ItemList& ReadUnversionnedItemList(const XmlNode* element, ParsingContext& context, std::string_view listName,
                                            bool strict);
  // Adds the range of the item to `target`, or, without a target, returns the shared list of
  // that range. `counter` is the list's running processor value.
  static ItemList& GetPrecomputedFromToList(ItemList* target, const XmlNode* item, std::string_view listName,
                                            ParsingContext& context, int64_t& counter);

  // Reads every "mapping-table" child of the root into the context's descriptor set.
  static void ReadMappingTables(const XmlNode* root, ParsingContext& context);

  // ---- Parameters (ContentLoaderParams.h defines the two types below)

  // The names and groups that a container or block hands down to its parameters.
  struct BlockContext;
  // Adds the descriptors of one reading of the "vst" and "internal" containers.
  class ParametersParsingHelper;
  // Parameter count of each container counted, written by CountParams.
  using ParamCountTable = std::unordered_map<const XmlNode*, uint64_t>;

  // Most parameters one list ("vst" or "internal") may hold: an identifier keeps its slot in
  // the millions.
  static constexpr uint64_t kMaxParamsPerList = 1000000;
  // Bytes of a data parameter at most.
  static constexpr int64_t kMaxDataSize = 1 << 20;
  // Parameters that the reader adds itself: the VST ones, the MIDI CC helpers (read-processors
  // only) and the internal ones.
  static constexpr uint64_t kVstReservedParamCount = 94;
  static constexpr uint64_t kMidiCCHelperParamCount = 2080;
  static constexpr uint64_t kInternalReservedParamCount = 63;

  // How many parameters the container will produce (blocks expanded, included files and true
  // conditions counted); reads the constants of the included parameter files on the way.
  static uint64_t CountParams(const XmlNode* container, ParamCountTable& counts, ParsingContext& context);
  // Reads the container's children in document order, adding each parameter through the helper.
  static void ReadAndInsertParamsTags(const XmlNode* container, ParsingContext& context,
                                      ParametersParsingHelper& helper, const BlockContext& block);
  // The registered list that names a block's instances; its size must be the instance count.
  static const ItemList& FindBlockNameList(const ParsingContext& context, std::string_view blockName,
                                           const std::string& listName, int64_t instanceCount);
  // One "param" element as a descriptor (not yet added).
  static ParameterDescriptor ReadParamAttributes(const XmlNode* element, ParsingContext& context, bool isVst,
                                                 const BlockContext& block, const std::string& defaultProcessorInstance,
                                                 bool allowAssignableInternal, bool midiAssignableByDefault);
  // Replaces every "IDX_<block>" of the text by the number that follows <block> in the full
  // name, plus the offset.
  static std::string ReplaceBlockIndices(std::string_view text, std::string_view fullName, int32_t offset);

  // The item list of a list parameter (plain or versioned) and its default item.
  static void ReadParamItemList(const XmlNode* element, ParsingContext& context, ParameterDescriptor& descriptor);
  static void ReadVersionnedItemList(ParsingContext& context, ParameterDescriptor& descriptor, const XmlNode* element);
  // Fills `descriptor` as the reserved program-change parameter of the MIDI channel.
  static ParameterDescriptor& BuildProgramChangeDescriptor(ParameterDescriptor& descriptor, InstrumentParamDesc& set,
                                                           int channel);

  // The seven mapping attributes of an element, by position.
  enum MappingAttribute : std::size_t {
    kMappingName,
    kMappingMin,
    kMappingMax,
    kMappingPrecision,
    kMappingPrecisionFinetune,
    kMappingFlipped,
    kMappingTable,
    kMappingAttributeCount
  };
  using MappingAttributes = std::array<const XmlAttribute*, kMappingAttributeCount>;
  static constexpr std::array<std::string_view, kMappingAttributeCount> kMappingAttributeNames = {
      "mapping",         "mapping-min",  "mapping-max", "mapping-precision", "mapping-precision-finetune",
      "mapping-flipped", "mapping-table"};

  // The mapping record of a mapping name; a product may add names of its own.
  virtual MappingTools::ParamMappingInfo CreateMappingRecord(const std::string& mappingName);
  // Empty when the element carries none of the seven attributes. `elementName` is for the
  // boolean reader's message, `fullName` (the parameter) for the others.
  static std::optional<MappingTools::ParamMappingInfo> ReadMappingAttributes(const MappingAttributes& attributes,
                                                                             std::string_view elementName,
                                                                             std::string_view fullName,
                                                                             ParsingContext& context);
  static std::optional<MappingTools::ParamMappingInfo>
  ReadMappingFromElement(const XmlNode* element, std::string_view fullName, ParsingContext& context);
  // The parameter's mapping: its own attributes, or its versioned "mapping" children.
  static void ReadMappingNode(const XmlNode* element, const MappingAttributes& attributes,
                              ParameterDescriptor& descriptor, ParsingContext& context);

  // Serialises the default record of audio-sample parameters; a raw writer until replaced.
  void SetSamplesManager(std::shared_ptr<const ISamplesManager> manager);
  const ISamplesManager& GetSamplesManager() const;

  int32_t GetInstrumentId() const { return mInstrumentId; }
  bool IsReadingProcessors() const { return mReadProcessors; }
  const std::vector<std::string>& GetControllerNames() const { return mControllerNames; }
  ParsingContext& GetParsingContext() { return mContext; }
  const ParsingContext& GetParsingContext() const { return mContext; }
  const XmlNode* GetRootNode() const { return mRootNode; }
  const std::string& GetMainProcessorInstance() const { return mMainProcessorInstance; }
  bool HasSonvistaParams() const { return mSonvistaParams; }
  bool AllowsAssignableInternalParams() const { return mAllowAssignableInternal; }
  bool IsMidiAssignableByDefault() const { return mMidiAssignableByDefault; }

protected:
  // Called after the item lists and custom mappings, before the parameters.
  virtual void OnItemListsAndMappingsRead(ParsingContext& context);
  // Called right after the constants.
  virtual void OnConstantsRead(NumericConstants& constants);
  // The helper of one reading of the two parameter containers.
  virtual std::unique_ptr<ParametersParsingHelper> CreateParametersParsingHelper(InstrumentParamDesc& set, bool isVst,
                                                                                 bool midiCCHelpers,
                                                                                 bool allowAssignableInternal,
                                                                                 bool midiAssignableByDefault);

  static void ReadParamListNode(const XmlNode* list, ParsingContext& context, ParametersParsingHelper& helper);
  // The built-in parameters, appended behind the declared ones.
  void InitVstReservedParameters(ParametersParsingHelper& helper, bool midiCCHelpers);
  void InitInternalReservedParameters(ParametersParsingHelper& helper);
  // The parameters the plug-in cannot do without; false (logged) fails the read.
  bool CheckNorvaneMandatoryParameterDescriptors();

private:
  void ReadDocument(const std::string& path);
  void ReadRootAttributes(const XmlNode* root);
  void ReadProcessors(const XmlNode* root);
  void ReadProcessor(const XmlNode* node, bool singleProcessor);
  // The "vst" and "internal" parameter containers.
  void ReadParametersNode(const XmlNode* root);

  // The attributes of one "param" element, collected in one pass.
  struct ParamAttributes;
  static void ReadMappingRoleAttribute(const ParamAttributes& attributes, ParameterDescriptor& descriptor,
                                       std::size_t attribute, uint32_t bit);

  int32_t mInstrumentId;
  bool mReadProcessors;
  std::vector<std::string> mControllerNames;
  ParsingContext mContext;
  XmlNode* mRootNode = nullptr;
  std::string mMainProcessorInstance;
  bool mSonvistaParams = true;
  bool mAllowAssignableInternal = false;
  bool mMidiAssignableByDefault = true;
  std::shared_ptr<const ISamplesManager> mSamplesManager;
};

} // namespace Norvane::WrapperLib
