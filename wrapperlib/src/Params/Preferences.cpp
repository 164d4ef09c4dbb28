#include "wrapperlib/src/Params/Preferences.h"

#include "basictools/CLocaleNumbers.h"
#include "basictools/Log.h"
#include "basictools/xml/xml_tools.h"
#include "wrapperlib/src/Params/Base64.h"
#include "wrapperlib/src/Params/ParamKeys.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <exception>
#include <fstream>

namespace Norvane::WrapperLib {
namespace {

constexpr std::string_view kCategory = "gui";
// The category of the bad-data line keeps its trailing blank.
constexpr std::string_view kDataCategory = "Preferences ";

std::string_view NameOf(const XmlNode* node) { return {node->name(), node->name_size()}; }

const XmlAttribute* FindAttribute(const XmlNode* node, std::string_view name) {
  return node->first_attribute(name.data(), name.size());
}

template <class Entry> Entry* FindEntry(std::vector<Entry>& entries, std::string_view name) {
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.mName == name; });
  return found == entries.end() ? nullptr : &*found;
}

template <class Entry> const Entry* FindEntry(const std::vector<Entry>& entries, std::string_view name) {
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.mName == name; });
  return found == entries.end() ? nullptr : &*found;
}

void AppendEntry(XmlDocument& document, XmlNode* root, std::string_view element, std::string_view name,
                 std::string_view valueAttribute, std::string_view value) {
  XmlNode* node = xml_tools::AppendChildNode(document, element, root);
  xml_tools::AppendAttribute(document, node, ParamKeys::PrefNameAttribute, name);
  xml_tools::AppendAttribute(document, node, valueAttribute, value);
}

} // namespace

void Preferences::SetFolder(std::string_view folder) {
  // Text concatenation on purpose: PrefFileName begins with '/'.
  const std::size_t slash = folder.rfind('/');
  mFilePath.assign(slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash));
  mFilePath.append(ParamKeys::PrefFileName);
}

void Preferences::SetFloat(std::string_view name, float value) {
  if (FloatEntry* entry = FindEntry(mFloatValues, name))
    entry->mValue = value;
  else
    mFloatValues.push_back(FloatEntry{std::string(name), value});
}

void Preferences::SetData(std::string_view name, std::span<const uint8_t> bytes) {
  if (DataEntry* entry = FindEntry(mDataValues, name))
    entry->mBytes.assign(bytes.begin(), bytes.end());
  else
    mDataValues.push_back(DataEntry{std::string(name), std::vector<uint8_t>(bytes.begin(), bytes.end())});
}

std::optional<float> Preferences::FindFloat(std::string_view name) const {
  if (const FloatEntry* entry = FindEntry(mFloatValues, name))
    return entry->mValue;
  return std::nullopt;
}

const std::vector<uint8_t>* Preferences::FindData(std::string_view name) const {
  const DataEntry* entry = FindEntry(mDataValues, name);
  return entry ? &entry->mBytes : nullptr;
}

std::optional<float> Preferences::FindGuiValue(std::string_view name) const {
  const auto found = mGuiValues.find(name);
  return found == mGuiValues.end() ? std::nullopt : std::optional<float>(found->second);
}

const std::string* Preferences::FindGuiString(std::string_view name) const {
  const auto found = mGuiStrings.find(name);
  return found == mGuiStrings.end() ? nullptr : &found->second;
}

bool Preferences::Load() {
  mFloatValues.clear();
  mDataValues.clear();
  mGuiValues.clear();
  mGuiStrings.clear();

  if (!std::ifstream(mFilePath, std::ios::in | std::ios::binary).is_open()) {
    CLog::Log(kCategory, LogNotice, " xml pref file not found : ", mFilePath);
    return false;
  }

  XmlDocument document;
  std::string text;
  try {
    XmlNode* root = nullptr;
    try {
      root = xml_tools::LoadRootNode(mFilePath, &document, text);
    } catch (const std::exception& error) {
      CLog::Log(kCategory, LogError, error.what());
    }
    if (!root) {
      CLog::Log(kCategory, LogError, " Error on opening preferences XML file : ", mFilePath);
      return false;
    }

    for (const XmlNode* node = root->first_node(); node; node = node->next_sibling()) {
      if (node->type() != rapidxml::node_element)
        continue;
      const std::string name = xml_tools::GetRequiredAttribute(node, ParamKeys::PrefNameAttribute);
      if (const XmlAttribute* data = FindAttribute(node, ParamKeys::PrefDataAttribute)) {
        DataEntry entry{name, {}};
        if (!Base64::Decode(std::string_view(data->value(), data->value_size()), entry.mBytes))
          CLog::Log(kDataCategory, LogError, " Error while reading preference (bad data for data pref ", name, ")");
        mDataValues.push_back(std::move(entry));
        continue;
      }
      const std::string value = xml_tools::GetRequiredAttribute(node, ParamKeys::PrefValueAttribute);
      const std::string_view element = NameOf(node);
      if (element == ParamKeys::PrefGuiStringElement) {
        mGuiStrings.insert_or_assign(name, value);
      } else if (element == ParamKeys::PrefParamElement) {
        mFloatValues.push_back(FloatEntry{name, CLocaleNumbers::Strtof(value.c_str(), nullptr)});
      } else if (element == ParamKeys::PrefGuiElement) {
        mGuiValues.insert_or_assign(name, CLocaleNumbers::Strtof(value.c_str(), nullptr));
      }
    }
  } catch (const std::exception& error) {
    CLog::Log(kCategory, LogError, "[XML] Error on parse preferences file ", mFilePath, " : ", error.what());
    return false;
  } catch (...) {
    CLog::Log(kCategory, LogError, "[XML] Error on parse preferences file ", mFilePath);
    return false;
  }
  return true;
}

bool Preferences::Save() const {
  try {
    XmlDocument document;
    XmlNode* root = xml_tools::CreateDocument(&document);
    if (!root) {
      CLog::Log(kCategory, LogError, " Error on opening XML document.");
      return false;
    }
    for (const FloatEntry& entry : mFloatValues)
      AppendEntry(document, root, ParamKeys::PrefParamElement, entry.mName, ParamKeys::PrefValueAttribute,
                  CLocaleNumbers::FormatFixed6(entry.mValue));
    for (const auto& [name, value] : mGuiValues)
      AppendEntry(document, root, ParamKeys::PrefGuiElement, name, ParamKeys::PrefValueAttribute,
                  CLocaleNumbers::FormatFixed6(value));
    for (const auto& [name, text] : mGuiStrings)
      AppendEntry(document, root, ParamKeys::PrefGuiStringElement, name, ParamKeys::PrefValueAttribute, text);
    for (const DataEntry& entry : mDataValues)
      AppendEntry(document, root, ParamKeys::PrefParamElement, entry.mName, ParamKeys::PrefDataAttribute,
                  Base64::Encode(entry.mBytes));

    if (!xml_tools::SaveDocument(mFilePath, &document)) {
      CLog::Log(kCategory, LogError, " Failed to save preferences on file ", mFilePath);
      return false;
    }
    return true;
  } catch (const std::exception& error) {
    CLog::Log(kCategory, LogError, "[XML] Error on write preferences file ", mFilePath, " : ", error.what());
  } catch (...) {
    CLog::Log(kCategory, LogError, "[XML] Error on write preferences file ", mFilePath);
  }
  return false;
}

} // namespace Norvane::WrapperLib
