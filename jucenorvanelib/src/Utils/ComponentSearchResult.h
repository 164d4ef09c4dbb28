#pragma once

#include "basictools/xml/XmlTypes.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include <string>

namespace Norvane::JuceNorvaneLib {

// Where a component's XML element was found: the element, the GUI file holding it (relative to
// the search folder) and the loop values under which its title matched. The node points into
// the document left in the search's document holder and lives as long as that document.
struct ComponentSearchResult {
  XmlNode* mNode = nullptr;
  std::string mFileName;
  AliasMap mAliases;

  bool IsFound() const { return mNode != nullptr; }
};

} // namespace Norvane::JuceNorvaneLib
