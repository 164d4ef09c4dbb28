#include "wrapperlib/src/NorvaneProcessor/ParsingContext.h"

#include "basictools/xml/XMLDocumentHolder.h"

#include <filesystem>
#include <system_error>

namespace Norvane::WrapperLib {

ParsingContext::ParsingContext() = default;
ParsingContext::~ParsingContext() = default;

void ParsingContext::SetTopLevelDocument(const std::string& path) {
  namespace fs = std::filesystem;
  mDocumentPath = path;
  mOpenDocuments.clear();
  std::error_code error;
  const fs::path absolute = fs::absolute(fs::path(path), error);
  const fs::path document = error ? fs::path() : fs::weakly_canonical(absolute, error);
  if (error || document.empty()) {
    mRootFolder.clear();
    return;
  }
  mRootFolder = document.parent_path().string();
  mOpenDocuments.push_back(document.string());
}

void ParsingContext::ClearIncludes() {
  mIncludeCache.clear();
  if (mOpenDocuments.size() > 1)
    mOpenDocuments.resize(1);
}

} // namespace Norvane::WrapperLib
