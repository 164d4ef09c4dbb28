#include "wrapperlib/src/Midi/OutputMidiManager.h"

#include "basictools/CException.h"
#include "basictools/Log.h"
#include "basictools/Resources.h"
#include "basictools/stlutils/StringUtils.h"
#include "basictools/xml/xml_tools.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "wrapperlib/src/Midi/ControllersSharedFolder.h"
#include "wrapperlib/src/Midi/IOutputMidiManagerOwner.h"
#include "wrapperlib/src/Midi/JuceMidiOutputPortFactory.h"
#include "wrapperlib/src/Midi/LumiportPortFactory.h"
#include "wrapperlib/src/Midi/MidiDescriptionReading.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <filesystem>

namespace Norvane::WrapperLib {

using namespace MidiDescription;

namespace {

constexpr const char* kCategory = "midi";

// One loaded description file; the nodes point into the text.
struct LoadedFile {
  XmlDocument mDocument;
  std::string mText;
  XmlNode* mRoot = nullptr;

  explicit LoadedFile(const std::string& path) { mRoot = xml_tools::LoadRootNode(path, &mDocument, mText); }
};

std::string RequiredAttribute(const XmlNode* node, std::string_view name) {
  return xml_tools::GetRequiredAttribute(node, name);
}

std::string IncludedPath(const std::string& includingFile, const std::string& name) {
  return GetParentFolder(includingFile) + "/" + name;
}

// "<shared>/controllers/<product key>.xml" when it exists.
std::optional<std::string> ProductFilePath() {
  const std::optional<std::string> shared = GetControllersSharedFolder();
  if (!shared || shared->empty())
    return std::nullopt;
  std::string folder = *shared;
  while (!folder.empty() && folder.back() == '/')
    folder.pop_back();
  std::string path =
      folder + "/controllers/" + JuceNorvaneLib::GetInstrumentKey(JuceNorvaneLib::kProductInstrumentIndex, true) + ".xml";
  std::replace(path.begin(), path.end(), '\\', '/');
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    return std::nullopt;
  return path;
}

void AppendNew(std::vector<std::string>& names, const std::vector<std::string>& more) {
  for (const auto& name : more)
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
}

std::string CanonicalPath(const std::string& path) {
  std::error_code error;
  const auto canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

// The name reader follows includes of included files too: `reading` holds the files on the
// current include chain, so that a file including itself (directly or not) is read once.
std::vector<std::string> ReadControllerNames(const std::string& path, bool requireDefault,
                                             std::vector<std::string>& reading) {
  const std::string canonical = CanonicalPath(path);
  if (std::find(reading.begin(), reading.end(), canonical) != reading.end()) {
    CLog::Log(kCategory, LogWarning, path, ": already being read, include skipped.");
    return {};
  }
  LoadedFile file(path);
  if (file.mRoot == nullptr) {
    NV_LOG_AT(kCategory, LogError, " Error on opening XML file : ", path);
    return {};
  }
  const XmlNode* root = file.mRoot;
  if (FirstChild(root, "controller") == nullptr) {
    NV_LOG_AT(kCategory, LogInfo, path, ": no MIDI controller.");
    return {};
  }

  std::vector<std::string> names;
  const XmlNode* defaultNode = FirstChild(root, "defaultcontroller");
  if (requireDefault || defaultNode != nullptr) {
    if (defaultNode == nullptr)
      NV_THROW("Node (defaultcontroller) required not defined ");
    names.push_back(RequiredAttribute(defaultNode, "name"));
  }
  ForEachChild(root, "controller", [&](const XmlNode* controller) { names.push_back(RequiredAttribute(controller, "name")); });

  reading.push_back(canonical);
  ForEachChild(root, "include", [&](const XmlNode* include) {
    const std::string included = IncludedPath(path, RequiredAttribute(include, "controllers"));
    AppendNew(names, ReadControllerNames(included, false, reading));
  });
  if (requireDefault)
    if (const auto product = ProductFilePath())
      AppendNew(names, ReadControllerNames(*product, false, reading));
  reading.pop_back();
  return names;
}

} // namespace

OutputMidiManager::OutputMidiManager(IOutputMidiManagerOwner* owner) : mController(owner) {
  try {
    mPortFactory = std::make_unique<LumiportPortFactory>([this](int32_t state) {
      if (mController != nullptr)
        mController->SetHardwareConnectionState(state);
    });
  } catch (const std::exception& e) {
    mPortFactory = std::make_unique<JuceMidiOutputPortFactory>();
    CLog::Log(kCategory, LogError, "lumiport.dll not found !");
    CLog::Log(kCategory, LogInfo, e.what());
    if (mController != nullptr)
      mController->PostMissingFilesNotice();
  }
}

OutputMidiManager::~OutputMidiManager() {
  // A port must not outlive the factory that holds its library.
  mPort.reset();
  mPortFactory.reset();
}

std::vector<std::string> OutputMidiManager::ParseControllerNames(const std::string& path, bool requireDefault) {
  std::vector<std::string> reading;
  return ReadControllerNames(path, requireDefault, reading);
}

bool OutputMidiManager::LoadMIDIControllersFromFile(const std::string& path, const ParamLookup& lookup) {
  LoadedFile file(path);
  return LoadMIDIControllers(file.mRoot, path, lookup);
}

bool OutputMidiManager::LoadMIDIControllers(const XmlNode* root, const std::string& path, const ParamLookup& lookup) {
  mControllers.clear();
  mPort.reset();
  mCurrentControllerName.clear();

  if (root == nullptr) {
    NV_LOG_AT(kCategory, LogError, " Error on opening XML file : ", path);
    return false;
  }
  if (FirstChild(root, "controller") == nullptr) {
    NV_LOG_AT(kCategory, LogInfo, path, ": no output midi config.");
    return false;
  }
  const XmlNode* defaultNode = FirstChild(root, "defaultcontroller");
  if (defaultNode == nullptr)
    NV_THROW("Node (defaultcontroller) required not defined ");
  const std::string defaultName = RequiredAttribute(defaultNode, "name");

  ParseStandaloneNode(FirstChild(root, "standalone"), FirstAttribute(defaultNode, "standaloneopenallinputs"));

  const ParseContext context{path, *this, lookup};
  ParseController(context, root);
  ForEachChild(root, "include", [&](const XmlNode* include) {
    LoadedFile included(IncludedPath(path, RequiredAttribute(include, "controllers")));
    if (included.mRoot != nullptr)
      ParseController(context, included.mRoot);
  });
  if (const auto product = ProductFilePath()) {
    LoadedFile file(*product);
    if (file.mRoot != nullptr)
      ParseController(context, file.mRoot);
  }

  const bool described = std::any_of(mControllers.begin(), mControllers.end(),
                                     [&](const MidiControllerDesc& record) { return record.mName == defaultName; });
  if (!described) {
    MidiControllerDesc record;
    record.mName = defaultName;
    mControllers.push_back(std::move(record));
  }

  std::string startName = defaultName;
  if (mController != nullptr)
    if (std::string stored = mController->GetMidiControllerSetting(); !stored.empty())
      startName = std::move(stored);
  SelectControllerByName(startName);
  return true;
}

void OutputMidiManager::ParseStandaloneNode(const XmlNode* standalone, const XmlAttribute* openAllInputs) {
  StandaloneMidiSettings& settings = mStandaloneSettings;
  settings = StandaloneMidiSettings();
  if (openAllInputs != nullptr)
    settings.mOpenAllInputs = ReadBool(openAllInputs, "standaloneopenallinputs");
  if (standalone == nullptr)
    return;

  const XmlAttribute* enable = FirstAttribute(standalone, "enablemidioutput");
  if (enable != nullptr)
    settings.mEnableMidiOutput = ReadBool(enable, "standalone");
  const XmlAttribute* allPorts = FirstAttribute(standalone, "openallports");
  const XmlAttribute* allInputs = FirstAttribute(standalone, "openallinputs");
  const XmlAttribute* allOutputs = FirstAttribute(standalone, "openalloutputs");
  if (allPorts == nullptr) {
    if (allInputs != nullptr)
      settings.mOpenAllInputs = ReadBool(allInputs, "openallinputs");
    settings.mOpenAllOutputs = allOutputs != nullptr && ReadBool(allOutputs, "openalloutputs");
    if (settings.mOpenAllOutputs) {
      if (enable != nullptr && !settings.mEnableMidiOutput)
        NV_THROW(std::string("<standalone> node : ") + "openalloutputs" + "=\"1\" and " + "enablemidioutput" +
                 "=\"0\" are incompatible.");
      settings.mEnableMidiOutput = true;
    }
  } else {
    if (allInputs != nullptr || allOutputs != nullptr)
      NV_THROW(std::string("<standalone> node : Can't use both ") + "openallports" + " and (" + "openallinputs" +
               " or " + "openalloutputs" + ")");
    settings.mOpenAllInputs = settings.mOpenAllOutputs = ReadBool(allPorts, "standalone");
  }

  const auto split = [&](const char* name, std::vector<std::string>& out) {
    if (const XmlAttribute* list = FirstAttribute(standalone, name))
      stlutils::SplitInto(ValueOf(list), out, ",", false);
  };
  split("excludedmidioutputs", settings.mExcludedMidiOutputs);
  split("excludedmidiinputs", settings.mExcludedMidiInputs);
  split("midioutputs", settings.mMidiOutputs);
  split("midiinputs", settings.mMidiInputs);
}

void OutputMidiManager::ParseController(const ParseContext& context, const XmlNode* root) {
  ForEachChild(root, "controller", [&](const XmlNode* node) {
    MidiControllerDesc record;
    record.mName = RequiredAttribute(node, "name");
    const std::string prefix = context.mPath + ": " + record.mName;
    const auto fail = [&](const std::string& text) { NV_THROW(prefix + text); };

    if (FirstAttribute(node, "outputname") != nullptr)
      fail(" : outputname is not supported on the main <controller> node. Please use one <device> node per "
           "inputname/outputname pair.");
    if (const XmlAttribute* substr = FirstAttribute(node, "substr"))
      record.mSubstr = ReadBool(substr, "substr");
    if (const XmlAttribute* value = FirstAttribute(node, "patchid_setvalues"))
      record.mPatchIdSetValues = ReadInt(ValueOf(value));
    if (const XmlAttribute* value = FirstAttribute(node, "patchid_global"))
      record.mPatchIdGlobal = ReadInt(ValueOf(value));

    for (auto found = xml_tools::FindAttribute(node, "midiname"); found; found.Next())
      record.mOutputNames.push_back(ValueOf(found.attribute));
    for (auto found = xml_tools::FindAttribute(node, "inputname"); found; found.Next())
      record.mInputNames.push_back(ValueOf(found.attribute));
    if (record.mInputNames.empty())
      record.mInputNames = record.mOutputNames;
    if (record.mInputNames.size() != record.mOutputNames.size())
      fail(" : there must be as much midi input names as output names.(or don't give any input name to use the same "
           "as output).");

    ForEachChild(node, "device", [&](const XmlNode* device) {
      const XmlAttribute* outputName = FirstAttribute(device, "outputname");
      const XmlAttribute* midiName = FirstAttribute(device, "midiname");
      const XmlAttribute* inputName = FirstAttribute(device, "inputname");
      static const std::string kPairMessage =
          " : In device nodes, you must give both outputname and inputname, or just midiname by itself.";
      if ((outputName == nullptr) == (midiName == nullptr))
        fail(kPairMessage);
      const std::string output = ValueOf(outputName != nullptr ? outputName : midiName);
      if (output.empty())
        fail(" : output name required in device node.");
      if ((midiName != nullptr && inputName != nullptr) || (outputName != nullptr && inputName == nullptr))
        fail(kPairMessage);
      const std::string input = inputName != nullptr ? ValueOf(inputName) : output;
      for (const char* name : {"outputname", "midiname", "inputname"}) {
        auto found = xml_tools::FindAttribute(device, name);
        if (found && found.Next())
          fail(" : device node can have only 1 input name and 1 output name.");
      }
      record.mOutputNames.push_back(output);
      record.mInputNames.push_back(input);
    });
    if (record.mOutputNames.empty())
      fail(" : You must give at least 1 output name (the prefered way is to have a <device> node for each "
           "outputname + inputname).");

    if (const XmlAttribute* value = FirstAttribute(node, "openoutput"))
      record.mOpenOutput = ReadBool(value, "openoutput");
    if (const XmlAttribute* value = FirstAttribute(node, "synth"))
      record.mSynth = ReadBool(value, "synth");
    if (const XmlAttribute* value = FirstAttribute(node, "sleep_between_messages"))
      record.mSleepBetweenMessages = ReadBool(value, "sleep_between_messages");
    if (const XmlAttribute* value = FirstAttribute(node, "midiforward")) {
      const std::string mode = ValueOf(value);
      if (mode == "0")
        record.mMidiForward = 0;
      else if (mode == "1" || mode == "all")
        record.mMidiForward = 1;
      else if (mode == "parts")
        record.mMidiForward = 2;
      else
        NV_THROW(context.mPath + ": " + "midiforward" + ": expected (0/1/all/parts), got '" + mode + "'.");
    }

    // Appended before its actions: a failure in them leaves the partly read record.
    auto& controllers = context.mManager.mControllers;
    controllers.push_back(std::move(record));
    ParseActions(context.mManager, node, controllers.back(), context.mLookup);
  });
}

bool OutputMidiManager::SelectControllerByName(const std::string& name) {
  auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
  if (messageManager == nullptr || !messageManager->isThisTheMessageThread())
    return false;
  return SetCurrentController(GetControllerByName(name), {}, {}, {}) != 0;
}

const MidiControllerDesc& OutputMidiManager::GetControllerByName(const std::string& name) const {
  for (const auto& record : mControllers)
    if (record.mName == name)
      return record;
  return mDefaultController;
}

int32_t OutputMidiManager::SetCurrentController(MidiControllerDesc record, std::vector<std::string>, std::string,
                                                std::string) {
  CLog::Log(kCategory, LogNotice, "OutputMidiManager::SetCurrentController ", record.mName);
  mCurrentControllerName = record.mName;
  mMidiForwardMode = record.mMidiForward;
  mInputDeviceName.clear();
  mOutputDeviceName.clear();
  mPort.reset();
  mPatchIdGlobal = record.mPatchIdGlobal;
  mPatchIdSetValues = record.mPatchIdSetValues;
  return 2;
}

} // namespace Norvane::WrapperLib
