#pragma once

#include "basictools/MultiThreadLoader.h"
#include "basictools/stlutils/StringMaps.h"
#include "basictools/xml/XmlTypes.h"
#include "wrapperlib/src/NorvaneProcessor/ParsingContext.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Norvane {
class XMLDocumentHolder;
}

namespace Norvane::WrapperLib {

class ItemList;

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

private:
  void ReadDocument(const std::string& path);
  void ReadRootAttributes(const XmlNode* root);
  void ReadProcessors(const XmlNode* root);
  void ReadProcessor(const XmlNode* node, bool singleProcessor);
  // The "vst" and "internal" parameter containers.
  void ReadParametersNode(const XmlNode* root);
  bool CheckNorvaneMandatoryParameterDescriptors();

  int32_t mInstrumentId;
  bool mReadProcessors;
  std::vector<std::string> mControllerNames;
  ParsingContext mContext;
  XmlNode* mRootNode = nullptr;
  std::string mMainProcessorInstance;
  bool mSonvistaParams = true;
  bool mAllowAssignableInternal = false;
  bool mMidiAssignableByDefault = true;
};

} // namespace Norvane::WrapperLib
