#pragma once

#include "jucenorvanelib/src/DeclarativeUI/SShared.h"
#include "jucenorvanelib/src/DeclarativeUI/UIBuilderUtils.h"

#include "tests/jucenorvanelib/Utils/LoopTestSupport.h"

#include <rapidxml/rapidxml.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::Test {

// A shared build context with parsed snippets kept alive, and a walk that records what reaches
// the visitor: the element's name, and ":" + its "v" attribute substituted at visit time.
class DeclarativeFixture : public ::testing::Test {
protected:
  const XmlNode* Parse(const std::string& xml) {
    mDocuments.push_back(ParseXml(xml));
    return mDocuments.back()->GetRoot();
  }

  void ModernSyntax() {
    mShared.mSyntaxVersion = 2;
    mShared.mModernSyntax = true;
  }

  void AddTemplate(const std::string& id, const std::string& bodyXml,
                   std::vector<DeclarativeUI::TemplateAttribute> attributes) {
    DeclarativeUI::ComponentTemplateDefinition definition;
    definition.bodyNode = Parse(bodyXml);
    definition.attributes = std::move(attributes);
    mShared.mTemplates.emplace(id, std::move(definition));
  }

  std::vector<std::string> Walk(const std::string& xml,
                                DeclarativeUI::ForEachChildFlags flags = DeclarativeUI::ForEachChildFlags::None,
                                std::string_view filter = {}) {
    std::vector<std::string> seen;
    const XmlNode* root = Parse(xml);
    DeclarativeUI::ForEachChildNodeImpl(root, mShared, filter, [&](const XmlNode* node) {
      std::string entry(node->name(), node->name_size());
      if (const auto* v = node->first_attribute("v"))
        entry += ":" + mShared.SubstituteStringConstants(std::string(v->value(), v->value_size()));
      seen.push_back(entry);
    }, flags);
    return seen;
  }

  // The constant tables and the in-template flag, comparable across a walk.
  struct Snapshot {
    StringTable strings;
    std::map<std::string, double> doubles;
    std::map<std::string, uint32_t> colours;
    bool inTemplate;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Take() const {
    return {mShared.mStringConstants,
            std::map<std::string, double>(mShared.mDoubleConstants.begin(), mShared.mDoubleConstants.end()),
            std::map<std::string, uint32_t>(mShared.mColourConstants.begin(), mShared.mColourConstants.end()),
            mShared.mInTemplate};
  }

  DeclarativeUI::SShared mShared;
  std::vector<std::unique_ptr<XMLDocumentHolder>> mDocuments;
};

using Strings = std::vector<std::string>;

} // namespace Norvane::JuceNorvaneLib::Test
