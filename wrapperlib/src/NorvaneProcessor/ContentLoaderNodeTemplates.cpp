#include "wrapperlib/src/NorvaneProcessor/ContentLoaderNodeTemplates.h"

#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/StringUtils.h"
#include "basictools/xml/xml_tools.h"
#include "wrapperlib/src/NorvaneProcessor/GenericPath.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cmath>

namespace Norvane::WrapperLib {

bool EvaluateIfNode(const XmlNode* node, const NumericConstants& numericConstants, const StringTable& stringConstants) {
  const xml_tools::FoundAttribute constant = xml_tools::FindAttribute(node, "constant");
  if (!constant)
    NV_THROW("if: Attribute (constant) required not defined");
  const std::string_view text(constant.attribute->value(), constant.attribute->value_size());
  // Only ${NAME} references to text constants are replaced; a ${NAME} of a numeric constant
  // stays for the expression reader.
  const std::string expression = stlutils::ReplaceKnownVariables(text, stringConstants);
  // Compared after truncation in floating point: no conversion of a huge or NaN value to int.
  const double value = std::trunc(ArithmeticExpression::Evaluate(expression, numericConstants));
  if (value == 1.0)
    return true;
  if (value == 0.0)
    return false;
  NV_THROW("<if>: constant must evaluate to 0 or 1.");
}

IncludeScope::IncludeScope(ParsingContext& context, const std::string& path) : mContext(context) {
  const auto& open = context.mOpenDocuments;
  if (std::find(open.begin(), open.end(), path) != open.end())
    NV_THROW("xml file '" + ToGenericPath(path) + "' includes itself.");
  mPreviousPath = std::move(context.mDocumentPath);
  mContext.mDocumentPath = path;
  mContext.mOpenDocuments.push_back(path);
}

IncludeScope::~IncludeScope() {
  mContext.mOpenDocuments.pop_back();
  mContext.mDocumentPath = std::move(mPreviousPath);
}

bool FindNestedConstantName(std::string_view newName, const StringTable& constants, std::string& out) {
  out.clear();
  for (const auto& [name, value] : constants) {
    if (name.find(newName) != std::string::npos || newName.find(name) != std::string_view::npos) {
      out = name;
      return true;
    }
  }
  return false;
}

} // namespace Norvane::WrapperLib
