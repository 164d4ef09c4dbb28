#pragma once

#include "basictools/xml/XmlTypes.h"

#include <memory>
#include <string>

namespace Norvane {

// Opens one XML file and keeps its document, text and "rootnode" element alive. A file that
// is missing or has no "rootnode" is logged (category "gui") and leaves the reader not loaded;
// a malformed file throws from the constructor. Neither copyable nor movable: the nodes point
// into the owned text.
class XMLReader {
public:
  explicit XMLReader(const std::string& path);
  virtual ~XMLReader();

  XMLReader(const XMLReader&) = delete;
  XMLReader& operator=(const XMLReader&) = delete;

  bool IsLoaded() const { return mLoaded; }
  XmlNode* GetRootNode() const { return mRootNode; }
  XmlDocument* GetDocument() const { return mDocument.get(); }

protected:
  bool mLoaded = false;
  std::unique_ptr<XmlDocument> mDocument;
  std::string mText;
  XmlNode* mRootNode = nullptr;
};

} // namespace Norvane
