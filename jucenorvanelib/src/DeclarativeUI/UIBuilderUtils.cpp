#include "jucenorvanelib/src/DeclarativeUI/UIBuilderUtils.h"

#include "basictools/CException.h"
#include "basictools/CTiming.h"
#include "basictools/Log.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/StringUtils.h"
#include "jucenorvanelib/src/AColour.h"
#include "jucenorvanelib/src/DeclarativeUI/ComponentTemplate.h"
#include "jucenorvanelib/src/DeclarativeUI/IParameterController.h"
#include "jucenorvanelib/src/DeclarativeUI/IParameterControllerGenerator.h"
#include "jucenorvanelib/src/Utils/ForLoopVariable.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <memory>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {
namespace {

constexpr std::string_view kTemplatePrefix = "template:";
constexpr const char* kArraysForbidden =
    "<array> and <replace> nodes are not supported in this context. Use <for> instead.";

std::string_view NameOf(const XmlNode* node) { return {node->name(), node->name_size()}; }
std::string ValueOf(const XmlAttribute* attribute) { return {attribute->value(), attribute->value_size()}; }
const XmlAttribute* Own(const XmlNode* node, std::string_view name) { return XMLUtils::GetAttribute(name, node, nullptr); }

std::string RequiredOwn(const XmlNode* node, std::string_view name, std::string_view context) {
  const XmlAttribute* attribute = Own(node, name);
  if (!attribute)
    NV_THROW(std::string(context) + ": Attribute (" + std::string(name) + ") required not defined");
  return ValueOf(attribute);
}

// The templates being expanded on this thread, outermost first: an id met again inside its own
// body would expand without end.
struct ExpandingTemplate {
  const SShared* mShared;
  std::string mId;
};
thread_local std::vector<ExpandingTemplate> tExpandingTemplates;

std::unique_ptr<CTiming> StartLoopTiming(const XmlNode* loopNode, const XmlNode* parent, ForEachChildFlags flags) {
  if (!HasFlag(flags, ForEachChildFlags::TimeLoops))
    return nullptr;
  const XmlAttribute* title = Own(loopNode, "title");
  if (!title)
    return nullptr;
  const XmlAttribute* parentTitle = Own(parent, "title");
  return std::make_unique<CTiming>(
      "Build Array " + ValueOf(title) + " - parent : " + (parentTitle ? ValueOf(parentTitle) : ""), LogInfo, "timing");
}

void ExpandFor(const XmlNode* parent, const XmlNode* forNode, SShared& shared, std::string_view filter,
               const ChildNodeVisitor& visitor, ForEachChildFlags flags) {
  const std::unique_ptr<CTiming> timing = StartLoopTiming(forNode, parent, flags);
  // ForLoop removes the loop variables however the body ends.
  ForLoop loop(XMLUtils::ParseForLoopAttributes(forNode, shared), shared,
               HasFlag(flags, ForEachChildFlags::NumericAliases));
  while (loop.NextPass())
    ForEachChildNodeImpl(forNode, shared, filter, visitor, flags);
}

void ExpandArray(const XmlNode* parent, const XmlNode* arrayNode, SShared& shared, std::string_view filter,
                 const ChildNodeVisitor& visitor, ForEachChildFlags flags) {
  if (HasFlag(flags, ForEachChildFlags::ForbidArrays))
    NV_THROW(kArraysForbidden);
  const std::unique_ptr<CTiming> timing = StartLoopTiming(arrayNode, parent, flags);
  XMLUtils::ForEachAliasMap(arrayNode, shared, filter, visitor, HasFlag(flags, ForEachChildFlags::NumericAliases));
}

void ExpandIf(const XmlNode* ifNode, SShared& shared, std::string_view filter, const ChildNodeVisitor& visitor,
              ForEachChildFlags flags) {
  const XmlAttribute* constant = Own(ifNode, "constant");
  if (!constant)
    NV_THROW(std::string("if") + ": " + "Attribute (" + "constant" + ") required not defined");
  const double value = ArithmeticExpression::Evaluate(shared.SubstituteStringConstants(ValueOf(constant)),
                                                      shared.mDoubleConstants);
  const int32_t condition = XMLUtils::TruncateToInt32(value, "if: ", "constant");
  const bool expand = Own(ifNode, "positive_or_negative") ? condition > 0 : condition == 1;
  if (expand)
    ForEachChildNodeImpl(ifNode, shared, filter, visitor, flags);
}

// Removes the constants a <with> element defined, also when its body throws.
class WithScope {
public:
  explicit WithScope(SShared& shared) : mShared(shared) {}
  ~WithScope() {
    for (const auto& [table, name] : mDefined) {
      if (table == Table::String)
        mShared.mStringConstants.erase(name);
      else if (table == Table::Double)
        mShared.mDoubleConstants.erase(name);
      else
        mShared.mColourConstants.erase(name);
    }
  }
  WithScope(const WithScope&) = delete;
  WithScope& operator=(const WithScope&) = delete;

  void Define(const WithConstants& constants) {
    for (const auto& [name, text] : constants.mStrings)
      AddString(name, text);
    for (const auto& [name, number] : constants.mDoubles) {
      const int32_t whole = XMLUtils::TruncateToInt32(number, "<with>: ", name);
      XMLUtils::AddDoubleConstant(mShared, name, number, false);
      mDefined.emplace_back(Table::Double, name);
      AddString(name, std::to_string(whole));
    }
    for (const auto& [name, colour] : constants.mColours) {
      XMLUtils::AddColorConstant(mShared, name, colour, false);
      mDefined.emplace_back(Table::Colour, name);
    }
  }

private:
  enum class Table { String, Double, Colour };

  void AddString(const std::string& name, const std::string& text) {
    XMLUtils::AddStringConstant(mShared, name, text, false);
    mDefined.emplace_back(Table::String, name);
  }

  SShared& mShared;
  std::vector<std::pair<Table, std::string>> mDefined;
};

void ExpandWith(const XmlNode* withNode, SShared& shared, std::string_view filter, const ChildNodeVisitor& visitor,
                ForEachChildFlags flags) {
  const WithConstants constants = ParseWithNode(withNode, shared);
  WithScope scope(shared);
  scope.Define(constants);
  ForEachChildNodeImpl(withNode, shared, filter, visitor, flags);
}

// Undefines a template instance's parameters, restores the values they hid and the in-template
// flag, also when the body throws.
class TemplateScope {
public:
  TemplateScope(SShared& shared, std::string id, const std::vector<TemplateAttribute>& attributes,
                std::vector<SavedTemplateConstant> saved)
      : mShared(shared), mAttributes(attributes), mSaved(std::move(saved)), mWasInTemplate(shared.mInTemplate) {
    tExpandingTemplates.push_back({&shared, std::move(id)});
    shared.mInTemplate = true;
  }
  ~TemplateScope() {
    mShared.mInTemplate = mWasInTemplate;
    tExpandingTemplates.pop_back();
    UndefineTemplateAttributes(mShared, mAttributes, mSaved);
  }
  TemplateScope(const TemplateScope&) = delete;
  TemplateScope& operator=(const TemplateScope&) = delete;

private:
  SShared& mShared;
  const std::vector<TemplateAttribute>& mAttributes;
  std::vector<SavedTemplateConstant> mSaved;
  bool mWasInTemplate;
};

void RefuseRecursion(const SShared& shared, const std::string& id) {
  const auto first = std::find_if(tExpandingTemplates.begin(), tExpandingTemplates.end(),
                                  [&](const ExpandingTemplate& entry) {
                                    return entry.mShared == &shared && entry.mId == id;
                                  });
  if (first == tExpandingTemplates.end())
    return;
  std::string chain;
  for (auto entry = first; entry != tExpandingTemplates.end(); ++entry)
    if (entry->mShared == &shared)
      chain += entry->mId + " -> ";
  NV_THROW(std::string(kTemplatePrefix) + " recursive use of '" + id + "' inside its own body (" + chain + id + ")");
}

void ExpandTemplate(const XmlNode* instance, std::string_view name, SShared& shared, std::string_view filter,
                    const ChildNodeVisitor& visitor, ForEachChildFlags flags) {
  const std::string id(name.substr(kTemplatePrefix.size()));
  const auto found = shared.mTemplates.find(id);
  if (found == shared.mTemplates.end())
    NV_THROW(std::string(kTemplatePrefix) + " invalid id: '" + id + "' not found in the component template map");
  RefuseRecursion(shared, id);
  // A copy: the body may not rely on the table staying as it is.
  const ComponentTemplateDefinition definition = found->second;

  TemplateInstanceValues values;
  if (const XmlNode* style = shared.GetStyleNode(instance))
    CollectInstanceAttributes(style, values);
  CollectInstanceAttributes(instance, values);

  std::vector<SavedTemplateConstant> saved;
  DefineTemplateAttributes(values, shared, definition.attributes, saved);
  TemplateScope scope(shared, id, definition.attributes, std::move(saved));
  ForEachChildNodeImpl(definition.bodyNode, shared, filter, visitor, flags);
}

void LogMessageNode(const XmlNode* messageNode, SShared& shared) {
  if (!CLog::GetInstance()->IsEnabled("gui", LogNotice))
    return;
  const std::string text = shared.SubstituteStringConstants(RequiredOwn(messageNode, "text", "message"));
  const std::string title = RequiredOwn(messageNode, "title", "message");
  std::string line = "[XML][DEBUG] Message node " + title + ": " + text;
  if (Own(messageNode, "eval")) {
    const double value = ArithmeticExpression::Evaluate(text, shared.mDoubleConstants);
    line += ". Evaluated to: " + std::to_string(XMLUtils::TruncateToInt32(value, "message: ", "eval"));
  }
  CLog::Log("gui", LogNotice, line);
}

} // namespace

void ForEachChildNode(const XmlNode* node, SShared& shared, ChildNodeVisitor visitor, ForEachChildFlags flags) {
  ForEachChildNodeImpl(node, shared, {}, std::move(visitor), flags);
}

void ForEachChildNodeImpl(const XmlNode* node, SShared& shared, std::string_view nameFilter,
                          ChildNodeVisitor visitor, ForEachChildFlags flags) {
  bool hasReplace = false;
  bool hasFor = false;
  for (const XmlNode* child = node->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element)
      continue;
    const std::string_view name = NameOf(child);
    hasReplace = hasReplace || name == "replace" || name == "group";
    hasFor = hasFor || name == "for";
  }
  if (hasReplace) {
    if (HasFlag(flags, ForEachChildFlags::ForbidArrays))
      NV_THROW(kArraysForbidden);
    if (hasFor)
      NV_THROW("Can't mix <for> and <replace> inside the same node");
    XMLUtils::ForEachAliasMap(node, shared, nameFilter, visitor, HasFlag(flags, ForEachChildFlags::NumericAliases));
    return;
  }

  for (const XmlNode* child = node->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element)
      continue;
    const std::string_view name = NameOf(child);
    if (name == "for")
      ExpandFor(node, child, shared, nameFilter, visitor, flags);
    else if (name.starts_with(kTemplatePrefix) && name.size() > kTemplatePrefix.size())
      ExpandTemplate(child, name, shared, nameFilter, visitor, flags);
    else if (name == "attribute")
      continue;
    else if (name == "if")
      ExpandIf(child, shared, nameFilter, visitor, flags);
    else if (name == "with")
      ExpandWith(child, shared, nameFilter, visitor, flags);
    else if (name == "array")
      ExpandArray(node, child, shared, nameFilter, visitor, flags);
    else if (name == "message")
      LogMessageNode(child, shared);
    else if (nameFilter.empty() || name == nameFilter)
      visitor(child);
  }
}

WithConstants ParseWithNode(const XmlNode* withNode, SShared& shared) {
  WithConstants constants;
  for (int group = 1;; ++group) {
    const std::string suffix = group == 1 ? std::string() : std::to_string(group);
    const std::string srcName = "src" + suffix;
    const std::string stringName = "string" + suffix;
    const std::string doubleName = "double" + suffix;
    const std::string colorName = "color" + suffix;
    const XmlAttribute* src = Own(withNode, srcName);
    if (!src)
      break;
    const XmlAttribute* text = Own(withNode, stringName);
    const XmlAttribute* number = Own(withNode, doubleName);
    const XmlAttribute* colour = Own(withNode, colorName);
    if (!text && !number && !colour)
      NV_THROW("<with>: " + srcName + " needs " + stringName + " or " + doubleName + " or " + colorName + ".");
    if (text && number)
      NV_THROW("<with>: " + srcName + " can't have both " + stringName + " and " + doubleName + ".");
    if (text && colour)
      NV_THROW("<with>: " + srcName + " can't have both " + stringName + " and " + colorName + ".");
    if (number && colour)
      NV_THROW("<with>: " + srcName + " can't have both " + doubleName + " and " + colorName + ".");

    std::string name = ValueOf(src);
    if (text) {
      constants.mStrings.emplace_back(std::move(name), shared.ExpandValueText(ValueOf(text)));
    } else if (number) {
      const double value = ArithmeticExpression::Evaluate(shared.SubstituteStringConstants(ValueOf(number)),
                                                          shared.mDoubleConstants);
      constants.mDoubles.emplace_back(std::move(name), value);
    } else {
      constants.mColours.emplace_back(std::move(name), AColour::ParseColour(shared, ValueOf(colour)).getARGB());
    }
  }
  return constants;
}

// -------------------------------------------------------------------------------------------
// SShared

SShared::SShared() = default;
SShared::~SShared() = default;

Signals* SShared::GetSignals(const std::string& name) {
  NV_THROW("'" + name + "' not found in components and actions.");
}

Slots* SShared::GetSlots(const std::string& name) {
  NV_THROW("'" + name + "' not found in components and actions.");
}

std::string SShared::ExpandValueText(std::string_view text) const {
  std::string expanded = SubstituteStringConstants(text);
  constexpr std::string_view kItemList = "item_list(";
  if (!mParamControllerGenerator || expanded.size() < 10 || !expanded.starts_with(kItemList) ||
      !expanded.ends_with(')'))
    return expanded;

  const std::string paramName = expanded.substr(kItemList.size(), expanded.size() - kItemList.size() - 1);
  if (!mParamIdResolver)
    NV_THROW("item_list(param): no parameter resolver to find " + paramName + ".");
  int32_t internal = 0;
  const int32_t paramId = mParamIdResolver("with", paramName, internal);
  const std::unique_ptr<IParameterController> controller(
      mParamControllerGenerator->CreateParameterController(paramId, nullptr, 0));
  if (!controller)
    NV_THROW("item_list(param): no parameter controller for " + paramName + ".");
  const std::vector<std::string> names = controller->GetItemNames();
  if (names.empty())
    NV_THROW("item_list(param) needs a discrete parameter. " + paramName + " is not discrete.");
  return stlutils::join(names, ",");
}

const XmlNode* SShared::GetStyleNode(const XmlNode* node) const {
  if (!node)
    return nullptr;
  return GetStyleNodeOf(*node);
}

const XmlNode* SShared::GetStyleNodeOf(const XmlNode& node) const {
  const XmlAttribute* attribute = Own(&node, "predefined-style");
  if (!attribute)
    return nullptr;
  const std::string name = SubstituteStringConstants(ValueOf(attribute));
  const auto found = mStyles.find(name);
  if (found == mStyles.end())
    NV_THROW("Style " + name + " not existing");
  return found->second;
}

std::vector<std::string> SShared::GetAttributeList(std::string_view name, const XmlNode* node,
                                                   const XmlNode* styleNode, std::string_view separators) const {
  std::vector<std::string> items;
  if (const XmlAttribute* attribute = XMLUtils::GetAttribute(name, node, styleNode))
    stlutils::SplitInto(SubstituteStringConstants(ValueOf(attribute)), items, separators, false);
  return items;
}

// -------------------------------------------------------------------------------------------

const XmlNode* FindStyle(const XmlAttribute* attribute,
                         const std::map<std::string, const XmlNode*, std::less<>>& styles) {
  if (!attribute)
    return nullptr;
  const std::string name = ValueOf(attribute);
  const auto found = styles.find(name);
  if (found == styles.end())
    NV_THROW("Style " + name + " not existing");
  return found->second;
}

std::vector<juce::Colour> GetColourListAttribute(std::string_view name, const XmlNode* node, const XmlNode* styleNode,
                                                 const SShared& shared, std::string_view separators) {
  std::vector<juce::Colour> colours;
  for (const std::string& item : shared.GetAttributeList(name, node, styleNode, separators))
    colours.push_back(AColour::ParseColour(shared, item));
  return colours;
}

std::string GetLowerCaseExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return {};
  const std::string_view extension = path.substr(dot);
  return juce::String::fromUTF8(extension.data(), static_cast<int>(extension.size())).toLowerCase().toStdString();
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
