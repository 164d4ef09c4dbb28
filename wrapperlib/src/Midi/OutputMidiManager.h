#pragma once

#include "basictools/xml/XmlTypes.h"
#include "wrapperlib/src/Midi/IMidiOutputPort.h"
#include "wrapperlib/src/Midi/MidiControllerDesc.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::WrapperLib {

class IOutputMidiManagerOwner;

// Mirrors the plug-in's parameters onto a hardware controller: keeps the controllers read from
// the description files, the current controller and its output port.
class OutputMidiManager {
public:
  // Parameter name -> identifier, kNoMidiParam when there is no such parameter.
  using ParamLookup = std::function<uint32_t(const std::string&)>;

  // What the controller readers need besides the node: the main file (for messages), the
  // manager and the parameter lookup.
  struct ParseContext {
    std::string mPath;
    OutputMidiManager& mManager;
    const ParamLookup& mLookup;
  };

  explicit OutputMidiManager(IOutputMidiManagerOwner* owner);
  virtual ~OutputMidiManager();
  OutputMidiManager(const OutputMidiManager&) = delete;
  OutputMidiManager& operator=(const OutputMidiManager&) = delete;

  // Rebuilds the records and standalone settings from a main file's root, then selects the start
  // controller. False when the file gave nothing; refused input throws.
  virtual bool LoadMIDIControllers(const XmlNode* root, const std::string& path, const ParamLookup& lookup);
  virtual bool LoadMIDIControllersFromFile(const std::string& path, const ParamLookup& lookup);
  // Makes the record current; 2 when no port was opened.
  virtual int32_t SetCurrentController(MidiControllerDesc record, std::vector<std::string> availableDevices,
                                       std::string inputName, std::string outputName);

  // The controller names of a main file, its includes and the product file.
  static std::vector<std::string> ParseControllerNames(const std::string& path, bool requireDefault);

  void ParseStandaloneNode(const XmlNode* standalone, const XmlAttribute* openAllInputs);
  static void ParseController(const ParseContext& context, const XmlNode* root);

  // Selects on the JUCE message thread only; false elsewhere.
  bool SelectControllerByName(const std::string& name);
  // The first record of that name, else the default record.
  const MidiControllerDesc& GetControllerByName(const std::string& name) const;

  // Controller actions and flags.
  static void ParseActions(OutputMidiManager& manager, const XmlNode* controller, MidiControllerDesc& record,
                           const ParamLookup& lookup);
  static std::pair<MidiActionType, int32_t> ParseActionType(const XmlNode* node, const MidiControllerDesc& record);
  static uint32_t ParseActionVersion(const XmlNode* node, MidiActionType type, const MidiControllerDesc& record);
  static uint32_t GetActionParamId(const XmlNode* node, const MidiControllerDesc& record, const ParamLookup& lookup);
  static void ParseAction(OutputMidiManager& manager, const XmlNode* node, MidiControllerAction& action,
                          MidiActionType type, int32_t subCommandId, uint32_t version, const MidiControllerDesc& record,
                          const ParamLookup& lookup);
  static void ParseActionItem(const MidiControllerDesc& record, MidiControllerAction& action, const XmlNode* node);

  IOutputMidiManagerOwner* GetOwner() const { return mController; }
  const std::vector<MidiControllerDesc>& GetControllers() const { return mControllers; }
  const StandaloneMidiSettings& GetStandaloneSettings() const { return mStandaloneSettings; }
  const std::string& GetCurrentControllerName() const { return mCurrentControllerName; }
  const MidiControllerDesc& GetCurrentController() const { return GetControllerByName(mCurrentControllerName); }
  IMidiOutputPortFactory* GetPortFactory() const { return mPortFactory.get(); }
  IMidiOutputPort* GetPort() const { return mPort.get(); }
  int32_t GetMidiForwardMode() const { return mMidiForwardMode; }
  int32_t GetPatchIdSetValues() const { return mPatchIdSetValues; }
  int32_t GetPatchIdGlobal() const { return mPatchIdGlobal; }
  const std::string& GetInputDeviceName() const { return mInputDeviceName; }
  const std::string& GetOutputDeviceName() const { return mOutputDeviceName; }

private:
  std::vector<MidiControllerDesc> mControllers;
  MidiControllerDesc mDefaultController;
  int32_t mMidiForwardMode = 0;
  int32_t mPatchIdSetValues = 0;
  int32_t mPatchIdGlobal = 0;
  StandaloneMidiSettings mStandaloneSettings;
  std::string mCurrentControllerName;
  IOutputMidiManagerOwner* mController = nullptr;
  std::string mInputDeviceName;
  std::string mOutputDeviceName;
  std::unique_ptr<IMidiOutputPortFactory> mPortFactory;
  std::unique_ptr<IMidiOutputPort> mPort;
};

} // namespace Norvane::WrapperLib
