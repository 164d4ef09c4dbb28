#include "jucenorvanelib/src/Utils/BasicShared.h"

#include "basictools/CException.h"
#include "basictools/stlutils/StringUtils.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"

namespace Norvane::JuceNorvaneLib {

BasicShared::BasicShared() = default;
BasicShared::~BasicShared() = default;

std::string BasicShared::ExpandValueText(std::string_view text) const { return SubstituteStringConstants(text); }

std::string BasicShared::SubstituteStringConstants(std::string_view text) const {
  if (mModernSyntax)
    return stlutils::ReplaceVariables(text, mStringConstants);
  return stlutils::ReplaceAllVariables(text, mStringConstants);
}

std::string BasicShared::GetRequiredAttribute(std::string_view name, const XmlNode* node, const XmlNode* fallbackNode,
                                              std::string_view context) const {
  return SubstituteStringConstants(XMLUtils::GetRequiredStringAttribute(name, node, fallbackNode, context));
}

bool BasicShared::IsUsingPlaylists() const {
  const auto found = mDoubleConstants.find(std::string_view("IS_USING_PLAYLISTS"));
  return found == mDoubleConstants.end() || found->second == 1.0;
}

std::string GetConstStringAlias(const BasicShared& shared, std::string_view name) {
  const auto found = shared.mStringConstants.find(name);
  if (found == shared.mStringConstants.end())
    throw CException("String constant is missing : " + std::string(name),
                     "Norvane::JuceNorvaneLib::GetConstStringAlias", __LINE__);
  return found->second;
}

} // namespace Norvane::JuceNorvaneLib
