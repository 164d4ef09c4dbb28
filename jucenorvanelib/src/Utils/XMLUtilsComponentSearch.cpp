// Finding a component's XML element by title across a GUI file, its loops and its includes.

#include "basictools/Log.h"
#include "basictools/stlutils/StringUtils.h"
#include "basictools/xml/XMLDocumentHolder.h"
#include "basictools/xml/xml_tools.h"
#include "jucenorvanelib/src/Utils/BasicShared.h"
#include "jucenorvanelib/src/Utils/ComponentSearchResult.h"
#include "jucenorvanelib/src/Utils/ForLoopVariable.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace Norvane::JuceNorvaneLib::XMLUtils {
namespace {

// Includes deeper than this are not followed (a backstop behind the cycle check).
constexpr std::size_t kMaxIncludeDepth = 64;

std::string_view NameOf(const XmlNode* node) { return {node->name(), node->name_size()}; }

XmlNode* FirstChildElement(const XmlNode* node, std::string_view name = {}) {
  for (XmlNode* child = node->first_node(); child; child = child->next_sibling())
    if (child->type() == rapidxml::node_element && (name.empty() || NameOf(child) == name))
      return child;
  return nullptr;
}

XmlNode* NextSiblingElement(const XmlNode* node) {
  for (XmlNode* sibling = node->next_sibling(); sibling; sibling = sibling->next_sibling())
    if (sibling->type() == rapidxml::node_element)
      return sibling;
  return nullptr;
}

// Pre-order walk of the subtree under root (root included), without recursion. Stops when the
// visitor returns true and gives that node.
template <class Visitor> XmlNode* WalkPreOrder(XmlNode* root, Visitor&& visit) {
  XmlNode* current = root;
  while (current) {
    if (visit(current))
      return current;
    if (XmlNode* child = FirstChildElement(current)) {
      current = child;
      continue;
    }
    XmlNode* next = nullptr;
    while (current != root && !(next = NextSiblingElement(current)))
      current = current->parent();
    current = current == root ? nullptr : next;
  }
  return nullptr;
}

// The title as the builder would show it: constants substituted, cut at the first ':'. A
// reference to a name that is not defined now (a loop variable outside its loop) stays as
// written and simply does not match.
std::string DisplayedTitle(const XmlNode* node, const BasicShared& shared) {
  const XmlAttribute* attribute = GetAttribute("title", node, nullptr);
  if (!attribute)
    return {};
  const std::string_view raw(attribute->value(), attribute->value_size());
  std::string title = shared.mModernSyntax ? stlutils::ReplaceKnownVariables(raw, shared.mStringConstants)
                                           : stlutils::ReplaceAllVariables(raw, shared.mStringConstants);
  if (const std::size_t colon = title.find(':'); colon != std::string::npos)
    title.resize(colon);
  return title;
}

std::string JoinPath(const std::string& folder, const std::string& fileName) {
  if (folder.empty() || folder.back() == '/')
    return folder + fileName;
  return folder + "/" + fileName;
}

class ComponentSearch {
public:
  ComponentSearch(const std::string& folder, std::string_view title, std::string_view sectionName,
                  XMLDocumentHolder& holder, BasicShared& shared)
      : mFolder(folder), mTitle(title), mSectionName(sectionName), mHolder(holder), mShared(shared) {}

  ComponentSearchResult Search(const std::string& fileName, bool skipOwnSearch, bool searchIncludes) {
    ComponentSearchResult result;
    const std::string path = JoinPath(mFolder, fileName);
    // A file that includes itself, directly or through others, is searched once per path.
    std::string key = std::filesystem::path(path).lexically_normal().string();
    if (std::find(mPath.begin(), mPath.end(), key) != mPath.end())
      return result;
    if (mPath.size() >= kMaxIncludeDepth) {
      CLog::Log("gui", LogWarning, "[XML] Component search: includes nested too deep at ", path);
      return result;
    }

    // The UTF-8 path goes to the file system unchanged.
    std::string text = xml_tools::ReadFile(path);
    if (text.empty())
      return result;
    mHolder.Replace(std::move(text), mHolder.IsFullMode(), path);

    XmlNode* rootNode = mHolder.GetDocument().first_node("rootnode", 8);
    if (!rootNode)
      return result;
    XmlNode* section = FirstChildElement(rootNode, mSectionName);
    if (!section)
      section = rootNode;

    if (!skipOwnSearch && SearchOwn(section, fileName, result))
      return result;
    if (!searchIncludes)
      return result;

    XmlNode* components = mSectionName == "components" ? section : FirstChildElement(rootNode, "components");
    if (!components)
      return result;
    // Copied out first: reading an included file replaces the document these nodes live in.
    std::vector<std::string> includes;
    for (const XmlNode* include : CollectNodesByName(components, "xmlfile_component"))
      if (const XmlAttribute* name = GetAttribute("filename", include, nullptr))
        includes.emplace_back(name->value(), name->value_size());

    mPath.push_back(std::move(key));
    for (const std::string& include : includes) {
      result = Search(include, false, false);
      if (result.IsFound())
        break;
    }
    if (!result.IsFound()) {
      for (const std::string& include : includes) {
        result = Search(include, true, true);
        if (result.IsFound())
          break;
      }
    }
    mPath.pop_back();
    return result;
  }

private:
  bool SearchOwn(XmlNode* section, const std::string& fileName, ComponentSearchResult& result) {
    if (XmlNode* found = FindNodeByTitle(section, mTitle, mShared)) {
      result.mNode = found;
      result.mFileName = fileName;
      return true;
    }
    for (XmlNode* forNode : CollectNodesByName(section, "for")) {
      // Ending the loop, found or not, removes every loop variable's constants.
      ForLoop loop(ParseForLoopAttributes(forNode, mShared), mShared, true);
      while (loop.NextPass()) {
        if (XmlNode* found = FindNodeByTitle(section, mTitle, mShared)) {
          for (const ForLoopVariable& variable : loop.GetVariables())
            result.mAliases.insert_or_assign(variable.GetName(), variable.GetCurrent());
          result.mNode = found;
          result.mFileName = fileName;
          return true;
        }
      }
    }
    return false;
  }

  const std::string& mFolder;
  std::string_view mTitle;
  std::string_view mSectionName;
  XMLDocumentHolder& mHolder;
  BasicShared& mShared;
  std::vector<std::string> mPath; // files whose includes are being searched, outermost first
};

} // namespace

XmlNode* FindNodeByTitle(XmlNode* node, std::string_view title, const BasicShared& shared) {
  if (!node)
    return nullptr;
  return WalkPreOrder(node, [&](const XmlNode* candidate) { return DisplayedTitle(candidate, shared) == title; });
}

std::vector<XmlNode*> CollectNodesByName(XmlNode* node, std::string_view name) {
  std::vector<XmlNode*> nodes;
  if (node)
    WalkPreOrder(node, [&](XmlNode* candidate) {
      if (NameOf(candidate) == name)
        nodes.push_back(candidate);
      return false;
    });
  return nodes;
}

ComponentSearchResult FindComponentInXMLFile(const std::string& folder, const std::string& fileName,
                                             std::string_view title, std::string_view sectionName,
                                             XMLDocumentHolder& documentHolder, BasicShared& shared, bool skipOwnSearch,
                                             bool searchIncludes) {
  return ComponentSearch(folder, title, sectionName, documentHolder, shared)
      .Search(fileName, skipOwnSearch, searchIncludes);
}

} // namespace Norvane::JuceNorvaneLib::XMLUtils
