#pragma once

#include "basictools/xml/XmlTypes.h"

#include <memory>
#include <string>

namespace Norvane {

// A parsed XML document together with the text it was parsed from (in place) and its root:
// the first top-level node, or the one after the XML declaration. Neither copyable nor movable,
// since the nodes point into the owned text.
class XMLDocumentHolder {
public:
  // An empty holder: no document content, no root.
  XMLDocumentHolder();
  // Takes the text over and parses it; a parse error throws through xml_tools::ThrowParseError
  // with `name` as the file name.
  XMLDocumentHolder(std::string text, bool fullMode, std::string name);
  ~XMLDocumentHolder();

  XMLDocumentHolder(const XMLDocumentHolder&) = delete;
  XMLDocumentHolder& operator=(const XMLDocumentHolder&) = delete;

  // Parses the text and, only when that succeeds, replaces the owned document and text.
  void Replace(std::string text, bool fullMode, std::string name);

  XmlDocument& GetDocument() { return *mDocument; }
  XmlNode* GetRoot() const { return mRoot; }
  const std::string& GetText() const { return *mText; }
  const std::string& GetName() const { return mName; }
  bool IsFullMode() const { return mFullMode; }

private:
  std::unique_ptr<XmlDocument> mDocument;
  std::unique_ptr<std::string> mText; // stays at one address while the document points into it
  XmlNode* mRoot = nullptr;
  std::string mName;
  bool mFullMode = false;
};

// Reads and parses the file into the holder (in the holder's parse mode). An unreadable or empty
// file gives false and leaves the holder unchanged; a malformed one throws.
bool LoadXMLDocument(const std::wstring& path, XMLDocumentHolder& holder);

} // namespace Norvane
