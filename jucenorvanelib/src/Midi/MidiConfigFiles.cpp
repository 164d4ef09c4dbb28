// The file operations of MidiConfigManager: the factory, user and controller configuration
// files, import and export of one configuration, and the configuration text of the plug-in state.
#include "jucenorvanelib/src/Midi/MidiConfigManager.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"
#include "basictools/xml/XMLDocumentHolder.h"
#include "basictools/xml/xml_tools.h"
#include "jucenorvanelib/src/Midi/MidiConfigXml.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace Norvane::JuceNorvaneLib {
namespace fs = std::filesystem;

namespace {

constexpr const char* kCategory = "midi";

bool Exists(const fs::path& path) {
  std::error_code error;
  return !path.empty() && fs::exists(path, error);
}

// Reads the configurations of the file's "rootnode"; a file that cannot be read or has none adds
// nothing. A malformed file throws.
void ReadConfigsOfFile(const fs::path& path, MidiConfigManager::ConfigList& configs,
                       const MidiParamNameResolver& resolver) {
  XmlDocument document;
  std::string text;
  if (XmlNode* root = xml_tools::LoadRootNode(path.string(), &document, text))
    GetMidiConfigsFromXmlDocument(configs, root, resolver);
}

bool ConfigsMatch(const MidiAssignmentConfig& stored, const MidiAssignmentConfig& read) {
  if (std::string_view(stored.mName) != std::string_view(read.mName) || stored.mFactory != read.mFactory)
    return false;
  if (stored.mCCAssignments.size() != read.mCCAssignments.size())
    return false;
  for (const auto& [key, entry] : stored.mCCAssignments) {
    auto it = read.mCCAssignments.find(key);
    if (it == read.mCCAssignments.end())
      return false;
    const MidiCCAssignment& other = it->second;
    if (entry.mParamId != other.mParamId || entry.mRelative != other.mRelative || entry.mMin != other.mMin ||
        entry.mMax != other.mMax || entry.mTakeoverMode != other.mTakeoverMode || entry.mIgnore != other.mIgnore ||
        entry.mEditable != other.mEditable || entry.mNonExclusive != other.mNonExclusive)
      return false;
  }
  return true;
}

// Builds a configuration document with `fill` and saves it; every failure is logged and answers
// false.
template <typename Fill> bool WriteConfigDocument(const std::string& narrow, Fill&& fill) {
  try {
    XmlDocument document;
    XmlNode* root = xml_tools::CreateDocument(&document);
    if (!root) {
      NV_LOG_AT(kCategory, LogError, " Error on opening XML document.");
      return false;
    }
    fill(document, root);
    if (xml_tools::SaveDocument(narrow, &document))
      return true;
    NV_LOG_AT(kCategory, LogError, " Failed to save midi config pref on file ", narrow);
    return false;
  } catch (const std::exception& error) {
    NV_LOG_AT(kCategory, LogError, "[XML] Error on write midi config file ", narrow, " : ", error.what());
  } catch (...) {
    NV_LOG_AT(kCategory, LogError, "[XML] Error on write midi config file ", narrow);
  }
  return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Locations

std::wstring GetPluginPrefMidiFileName() { return L"plugin.prefmidi.xml"; }
std::wstring GetControllersPrefMidiFileName() { return L"controllers.prefmidi.xml"; }

// Empty while the resources folder is unknown: nothing is read or written relative to the
// process's current folder.
fs::path GetFactoryMidiConfigPath() {
  const std::string resources = Resources::GetInstance()->GetResourcesFolder();
  return resources.empty() ? fs::path() : fs::path(resources) / GetPluginPrefMidiFileName();
}

fs::path GetUserMidiConfigPath() {
  const std::string parent = GetParentFolder(Resources::GetInstance()->GetResourcesFolder());
  return parent.empty() ? fs::path() : fs::path(parent) / "tmp" / GetPluginPrefMidiFileName();
}

fs::path GetUserControllersMidiConfigPath() {
  const std::string parent = GetParentFolder(Resources::GetInstance()->GetResourcesFolder());
  return parent.empty() ? fs::path() : fs::path(parent) / "tmp" / GetControllersPrefMidiFileName();
}

// ---------------------------------------------------------------------------------------------
// Saving

bool MidiConfigManager::SaveMIDIConfigs(const fs::path& path, bool fallback) {
  const std::string narrow = path.string();
  if (fallback)
    StoreCurrentMIDIConfig(true);
  return WriteConfigDocument(narrow, [&](XmlDocument& document, XmlNode* root) {
    xml_tools::AppendAttribute(document, root, "version", "2");
    if (!fallback) {
      XmlNode* defaultNode = xml_tools::AppendChildNode(document, "defaultmidiconfig", root);
      xml_tools::AppendAttribute(document, defaultNode, "deprecated", "1");
      xml_tools::AppendAttribute(document, defaultNode, "name", mDefaultConfig.mName);
      xml_tools::AppendAttribute(document, defaultNode, "factory", mDefaultConfig.mFactory ? "1" : "0");
      for (std::size_t model = 0; model < mControllerDefaultConfigs.size(); ++model) {
        if (mControllerDefaultConfigs[model].empty())
          continue;
        XmlNode* node = xml_tools::AppendChildNode(document, "defaultconfigcontrollers", root);
        xml_tools::AppendAttribute(document, node, "midicontrollername", kMidiControllerNames[model]);
        xml_tools::AppendAttribute(document, node, "config", mControllerDefaultConfigs[model]);
      }
    }
    const ConfigList configs = fallback ? mFallbackConfigs : mConfigs;
    for (const MidiAssignmentConfig& config : configs)
      if (fallback || !config.mFactory)
        WriteMidiConfigNode(document, root, config, fallback);
  });
}

bool MidiConfigManager::SaveUserMIDIConfigs() {
  const bool configs = SaveMIDIConfigs(GetUserMidiConfigPath(), false);
  const bool controllers = SaveMIDIConfigs(GetUserControllersMidiConfigPath(), true);
  return configs && controllers;
}

bool MidiConfigManager::SaveMIDIConfig(const MidiAssignmentConfig& config, bool factoryFile) {
  return SaveMIDIConfigOnFile(config, factoryFile ? GetFactoryMidiConfigPath() : GetUserMidiConfigPath(), factoryFile);
}

bool MidiConfigManager::SaveMIDIConfigOnFile(const MidiAssignmentConfig& config, const fs::path& path,
                                             bool fallbackList) {
  // The load below may replace the object the caller passed (a working copy or a list entry).
  MidiAssignmentConfig copy = config;
  LoadMIDIConfigs(path, copy.mFactory);
  const MidiConfigKey key{copy.mName, copy.mFactory};
  const bool existed = HasMIDIConfig(key);
  AddOrReplaceMIDIConfig(key, copy, fallbackList);
  SetCurrentMIDIConfig(key);
  StoreCurrentMIDIConfig(false);
  SaveMIDIConfigs(path, false);
  return existed;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool MidiConfigManager::InitMIDIConfigs(bool loadFactory) {
  bool ok = true;
  if (loadFactory) {
    const fs::path factory = GetFactoryMidiConfigPath();
    if (Exists(factory))
      ok = LoadMIDIConfigs(factory, true) && ok;
  }
  const fs::path user = GetUserMidiConfigPath();
  if (Exists(user))
    ok = LoadMIDIConfigs(user, false) && ok;
  return ok;
}

bool MidiConfigManager::LoadMIDIConfigs(const fs::path& path, bool factory) {
  const bool loaded = LoadMIDIConfigs(path, false, MidiParamNameResolver(), !factory);
  if (!loaded && factory)
    NV_LOG_AT(kCategory, LogError, "Failed to load factory MIDI Config on file ", path.string());
  return loaded;
}

bool MidiConfigManager::LoadFallbackMIDIConfigs(const fs::path& path, const MidiParamNameResolver& resolver,
                                                bool userFile) {
  const MidiParamNameResolver copy = resolver;
  const bool loaded = LoadMIDIConfigs(path, true, copy, userFile);
  if (!loaded)
    NV_LOG_AT(kCategory, LogError, "Failed to load controller MIDI Config on file ", path.string());
  return loaded;
}

bool MidiConfigManager::LoadMIDIConfigs(const fs::path& path, bool fallback, const MidiParamNameResolver& resolver,
                                        bool userFile) {
  const std::string narrow = path.string();
  try {
    XmlDocument document;
    std::string text;
    XmlNode* root = xml_tools::LoadRootNode(narrow, &document, text);
    if (!root) {
      NV_LOG_AT(kCategory, LogError, " Error on opening XML file : filename_plug_prefmidi = ", narrow);
      return false;
    }

    ConfigList configs;
    GetMidiConfigsFromXmlDocument(configs, root, resolver);
    for (XmlNode* child = root->first_node("include"); child; child = child->next_sibling("include")) {
      const std::string included = XMLUtils::GetRequiredStringAttribute("controllers", child, nullptr, "");
      ReadConfigsOfFile(path.parent_path() / included, configs, resolver);
    }
    if (fallback && !mProductKey.empty()) {
      fs::path productFile;
      try {
        productFile = fs::path(Resources::GetInstance()->GetSharedFolder()) / "controllers" / (mProductKey + ".xml");
      } catch (const std::runtime_error&) {
        // No shared folder: no product controller file either.
      }
      if (Exists(productFile))
        ReadConfigsOfFile(productFile, configs, resolver);
    }

    const bool factoryFile = !fallback && !userFile;
    for (MidiAssignmentConfig& config : configs) {
      if (factoryFile) {
        config.mFactory = true;
        if (std::string_view(config.mName) == "Default")
          config.SetName("Generic", true);
        const std::string name = config.mName;
        if (std::find(kMidiConfigLayouts.begin(), kMidiConfigLayouts.end(), name) == kMidiConfigLayouts.end()) {
          CLog::Log(kCategory, LogError, "The factory midi config ", name,
                    " is not recognized as one of the expected layout");
          return false;
        }
        AddOrReplaceMIDIConfig({name, true}, config, false);
      } else if (!fallback) {
        if (std::string_view(config.mName) == "Empty")
          continue;
        AddOrReplaceMIDIConfig({config.mName, config.mFactory}, config, false);
      } else {
        config.mFactory = true;
        if (userFile)
          UpdateMIDIConfig({config.mName, true}, config, true);
        else
          AddOrReplaceMIDIConfig({config.mName, true}, config, true);
      }
    }

    if (factoryFile && !HasMIDIConfig({"Empty", true})) {
      MidiAssignmentConfig empty;
      empty.SetName("Empty", true);
      mConfigs.push_back(empty);
    }
    if (fallback && userFile) {
      SetCurrentFallbackMidiConfigName(GetCurrentFallbackMidiConfigName());
      return true;
    }

    if (XmlNode* defaultNode = root->first_node("defaultmidiconfig")) {
      const std::string name = XMLUtils::GetStringAttribute("name", defaultNode, nullptr, "");
      const bool factory = XMLUtils::GetBoolAttribute("factory", defaultNode, nullptr, false);
      if (fallback) {
        SetCurrentFallbackMidiConfigName(name);
      } else if (userFile) {
        mDefaultConfig = {name, factory};
        SetCurrentMIDIConfig(mDefaultConfig);
      }
    }
    for (XmlNode* child = root->first_node("defaultconfigcontrollers"); child;
         child = child->next_sibling("defaultconfigcontrollers")) {
      const std::string model = XMLUtils::GetRequiredStringAttribute("midicontrollername", child, nullptr, "");
      const std::string config = XMLUtils::GetRequiredStringAttribute("config", child, nullptr, "");
      mControllerDefaultConfigs[static_cast<std::size_t>(GetMidiControllerIndex(model))] = config;
    }
    return true;
  } catch (const std::exception& error) {
    NV_LOG_AT(kCategory, LogError, "[XML] Error on parse midi config file ", narrow, " : ", error.what());
  } catch (...) {
    NV_LOG_AT(kCategory, LogError, "[XML] Error on parse midi config file ", narrow);
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Export and import

bool MidiConfigManager::ExportCurrentMIDIConfigOnFile(const fs::path& file, const std::string& name) {
  const std::string narrow = file.string();
  return WriteConfigDocument(narrow, [&](XmlDocument& document, XmlNode* root) {
    MidiAssignmentConfig copy = mCurrentConfig;
    copy.SetName(name, false);
    WriteMidiConfigNode(document, root, copy, false);
  });
}

bool MidiConfigManager::ImportMIDIConfigFromFile(const fs::path& file, std::string& outName) {
  const std::string narrow = file.string();
  try {
    XmlDocument document;
    std::string text;
    XmlNode* root = xml_tools::LoadRootNode(narrow, &document, text);
    if (!root) {
      NV_LOG_AT(kCategory, LogError, " Error on opening XML file : filename_plug_prefmidi = ", narrow);
      return false;
    }
    ConfigList configs;
    GetMidiConfigsFromXmlDocument(configs, root, MidiParamNameResolver());
    for (MidiAssignmentConfig& config : configs) {
      const bool importedFactory = config.mFactory;
      std::string name = config.mName;
      while (HasMIDIConfig({name, importedFactory}) && name.size() <= 99)
        name += "_1";
      config.SetName(name, false);
      AddOrReplaceMIDIConfigInList({name, importedFactory}, config, mConfigs);
      outName = config.mName;
    }
    if (configs.size() > 1)
      outName.clear();
    return true;
  } catch (const std::exception& error) {
    NV_LOG_AT(kCategory, LogError, "[XML] Error on parse midi config file ", narrow, " : ", error.what());
  } catch (...) {
    NV_LOG_AT(kCategory, LogError, "[XML] Error on parse midi config file ", narrow);
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The configuration text of the plug-in state

std::string MidiConfigManager::GetCurrentMIDIConfigAsString() {
  XmlDocument document;
  XmlNode* root = xml_tools::CreateDocument(&document);
  const MidiAssignmentConfig copy = mCurrentConfig;
  WriteMidiConfigNode(document, root, copy, false);
  return xml_tools::NodeToString(&document);
}

bool MidiConfigManager::SetCurrentMIDIConfigFromString(const std::string& text) {
  if (text.empty())
    throw std::out_of_range("Empty MIDI configuration text");
  const std::unique_ptr<XMLDocumentHolder> holder = xml_tools::ParseString(text, false);
  const XmlNode* root = holder->GetRoot();
  if (!root || root->type() != rapidxml::node_element)
    return false;
  ConfigList configs;
  GetMidiConfigsFromXmlDocument(configs, root, MidiParamNameResolver());
  if (configs.empty())
    return false;

  MidiAssignmentConfig& first = configs.front();
  const MidiConfigKey key{first.mName, first.mFactory};
  const int index = FindMIDIConfigIndex(key, mConfigs);
  if (index >= 0 && ConfigsMatch(mConfigs[static_cast<std::size_t>(index)], first)) {
    SetCurrentMIDIConfig(key);
  } else {
    if (key.mName != mCurrentConfigName)
      ResetAllTakeoverStates();
    mCurrentConfig = first;
    mCurrentConfigName = first.mName;
    mCurrentConfig.mFactory = false;
    mCurrentConfig.mModified = true;
  }
  NotifyMIDIConfigChanged();
  return true;
}

} // namespace Norvane::JuceNorvaneLib
