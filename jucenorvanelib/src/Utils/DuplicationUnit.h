#pragma once

#include "basictools/xml/XmlTypes.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include <vector>

namespace Norvane::JuceNorvaneLib {

// One repetition of a duplicated element: the aliases to apply and the node whose children they
// apply to (the duplicated element itself or one of its "group" children).
struct DuplicationUnit {
  AliasMap mAliases;
  const XmlNode* mNode = nullptr;
};

// The duplication units of an element with "replace" (or "group") children, in order: the
// element's own units, then each group's. A node without "replace" children yields one unit with
// no aliases. Reads only; logs one notice per unit and a total in category "gui".
std::vector<DuplicationUnit> ReplaceNodeGetListOfAliasMap(const XmlNode* node, const BasicShared& shared);

} // namespace Norvane::JuceNorvaneLib
