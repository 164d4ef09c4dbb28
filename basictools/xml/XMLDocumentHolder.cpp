#include "basictools/xml/XMLDocumentHolder.h"

#include "basictools/xml/xml_tools.h"

#include <rapidxml/rapidxml.hpp>

namespace Norvane {

XMLDocumentHolder::XMLDocumentHolder()
    : mDocument(std::make_unique<XmlDocument>()), mText(std::make_unique<std::string>()) {}

XMLDocumentHolder::XMLDocumentHolder(std::string text, bool fullMode, std::string name) : XMLDocumentHolder() {
  Replace(std::move(text), fullMode, std::move(name));
}

XMLDocumentHolder::~XMLDocumentHolder() = default;

void XMLDocumentHolder::Replace(std::string text, bool fullMode, std::string name) {
  xml_tools::CheckNestingDepth(text, name);
  auto newText = std::make_unique<std::string>(std::move(text));
  auto newDocument = std::make_unique<XmlDocument>();
  try {
    if (fullMode)
      newDocument->parse<rapidxml::parse_full>(newText->data());
    else
      newDocument->parse<rapidxml::parse_default>(newText->data());
  } catch (const rapidxml::parse_error& error) {
    xml_tools::ThrowParseError(error, *newText, name);
  }
  XmlNode* root = newDocument->first_node();
  if (root && root->type() == rapidxml::node_declaration)
    root = root->next_sibling();

  mDocument = std::move(newDocument);
  mText = std::move(newText);
  mRoot = root;
  mName = std::move(name);
  mFullMode = fullMode;
}

bool LoadXMLDocument(const std::wstring& path, XMLDocumentHolder& holder) {
  std::string text = xml_tools::ReadFileWide(path);
  if (text.empty())
    return false;
  holder.Replace(std::move(text), holder.IsFullMode(), xml_tools::ToUtf8(path));
  return true;
}

} // namespace Norvane
