#pragma once

#include "basictools/stlutils/StringMaps.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Norvane {
class XMLDocumentHolder;
}

namespace Norvane::WrapperLib {

class ContentLoader;
class InstrumentParamDesc;
class ItemList;

// Named item lists and cached range lists of one description read. The lists themselves are
// owned by the instrument's descriptor set and outlive the registry.
using ItemListRegistry = std::unordered_map<std::string, ItemList*, StringHash, std::equal_to<>>;

// State shared by every section reader during one read of the processor description.
struct ParsingContext {
  ParsingContext();
  ~ParsingContext();
  ParsingContext(const ParsingContext&) = delete;
  ParsingContext& operator=(const ParsingContext&) = delete;

  // Makes `path` the top-level document: the file being read, and the folder that included
  // files must stay inside.
  void SetTopLevelDocument(const std::string& path);
  // Forgets the included documents and the open include chain.
  void ClearIncludes();

  ItemListRegistry mItemLists;
  NumericConstants mNumericConstants;
  StringTable mStringConstants;
  // Included files by absolute path, each parsed once per read.
  std::map<std::string, std::unique_ptr<XMLDocumentHolder>, std::less<>> mIncludeCache;
  // The file being read: the description, or an included file while its reader runs, so that
  // a nested include resolves against the folder of the file that names it.
  std::string mDocumentPath;
  InstrumentParamDesc* mDescriptorSet = nullptr;
  ContentLoader* mLoader = nullptr;

  // Absolute, canonical folder of the top-level document; empty when none was set.
  std::string mRootFolder;
  // Canonical paths of the top-level document and of the included files being read, to refuse
  // a file that includes itself.
  std::vector<std::string> mOpenDocuments;
  // How many included files were parsed (diagnostics).
  std::size_t mIncludeParseCount = 0;
};

} // namespace Norvane::WrapperLib
