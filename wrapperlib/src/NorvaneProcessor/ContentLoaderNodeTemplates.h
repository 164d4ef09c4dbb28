#pragma once

#include "basictools/stlutils/StringMaps.h"
#include "basictools/xml/XmlTypes.h"
#include "wrapperlib/src/NorvaneProcessor/ParsingContext.h"

#include <string>
#include <string_view>
#include <utility>

namespace Norvane::WrapperLib {

// The condition of an <if> element: its "constant" attribute with the ${NAME} text constants
// substituted, evaluated over the numeric constants and truncated toward zero. True for 1,
// false for 0; anything else (and a missing attribute) throws CException.
bool EvaluateIfNode(const XmlNode* node, const NumericConstants& numericConstants, const StringTable& stringConstants);

// Reads an <if> element: when its condition holds, `then` gets the element to read its
// children in its place, with the caller's state; otherwise they are skipped.
template <class Then> void ReadIfNode(const XmlNode* node, const ParsingContext& context, Then&& then) {
  if (EvaluateIfNode(node, context.mNumericConstants, context.mStringConstants))
    std::forward<Then>(then)(node);
}

// Makes an included file the document being read for the time of its reader, so that nested
// includes resolve against its folder. Refuses (CException) a file that is already being read:
// it would include itself without end.
class IncludeScope {
public:
  IncludeScope(ParsingContext& context, const std::string& path);
  ~IncludeScope();
  IncludeScope(const IncludeScope&) = delete;
  IncludeScope& operator=(const IncludeScope&) = delete;

private:
  ParsingContext& mContext;
  std::string mPreviousPath;
};

// The first existing name (in key order) that contains the new name or that the new name
// contains, equality included; `out` receives it.
bool FindNestedConstantName(std::string_view newName, const StringTable& constants, std::string& out);

} // namespace Norvane::WrapperLib
