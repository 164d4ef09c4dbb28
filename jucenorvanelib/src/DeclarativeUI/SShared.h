#pragma once

#include "basictools/xml/XmlTypes.h"
#include "jucenorvanelib/src/DeclarativeUI/ComponentTemplate.h"
#include "jucenorvanelib/src/Utils/BasicShared.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

namespace Norvane::JuceNorvaneLib {

class ISamplesManager;

namespace DeclarativeUI {

class IParameterControllerGenerator;
class SmartComponent;
class IViewControlled;
template <class T> class TooltipManager;
using ParamTooltipManager = TooltipManager<IViewControlled>;

// One size of the GUI: its name, the folder of its images and its pixel size.
struct ResolutionEntry {
  std::string mName;
  std::string mPath;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
};

// Resolves a parameter name read in a GUI file to its id (context: what is being read;
// outInternal: non-zero for a parameter internal to the plug-in).
using ParamIdResolver =
    std::function<int32_t(const std::string& context, const std::string& paramName, int32_t& outInternal)>;

// The record the UI builder hands to everything it builds: the constants of the GUI language,
// the predefined styles and component templates, the services widgets need while they are built
// and the build-wide switches. Owns its tables and the resolver; every pointer is non-owning.
// Message thread only.
class SShared : public BasicShared {
public:
  SShared();
  ~SShared() override;

  // Signal and slot holders by name. Nothing is registered by name yet, so every name is unknown.
  Signals* GetSignals(const std::string& name) override;
  Slots* GetSlots(const std::string& name) override;
  // Substitution, then a whole "item_list(PARAM)" text becomes PARAM's item names joined by ",".
  std::string ExpandValueText(std::string_view text) const override;

  // The predefined style named by the node's "predefined-style" attribute; null without one.
  const XmlNode* GetStyleNode(const XmlNode* node) const;
  // The same for a node that must exist.
  const XmlNode* GetStyleNodeOf(const XmlNode& node) const;
  // The attribute (node, else style node) with the constants substituted, split at any of the
  // separator characters, empty fields dropped; empty when absent.
  std::vector<std::string> GetAttributeList(std::string_view name, const XmlNode* node, const XmlNode* styleNode,
                                            std::string_view separators) const;

  std::vector<ResolutionEntry> mResolutions;
  std::string mCurrentResolution;
  float mDisplayScale = 1.0f;
  int32_t mSlotIndex = 0;
  std::string mResourcesFolder;
  std::string mDefaultSkin;
  std::string mResolutionParamText;
  int32_t mResolutionParamId = -1;
  SmartComponent* mRootComponent = nullptr;
  SmartComponent* mMessageManager = nullptr;
  ParamTooltipManager* mParamTooltipManager = nullptr;
  TooltipManager<SmartComponent>* mTextTooltipManager = nullptr;
  ISamplesManager* mSamplesManager = nullptr;
  std::map<std::string, const XmlNode*, std::less<>> mStyles;
  tsl::robin_map<std::string, ComponentTemplateDefinition, StringHash, std::equal_to<>> mTemplates;
  bool mInTemplate = false;
  IParameterControllerGenerator* mParamControllerGenerator = nullptr;
  bool mRecordUsedComponents = false;
  std::set<std::string, std::less<>> mUsedComponents;
  ParamIdResolver mParamIdResolver;
  bool mStrictParamIds = false;
  bool mIsHosted = false;
  bool mIsStandalone = false;
  uint32_t mBrowserOption = 0;
  bool mCheckPositions = true;
};

} // namespace DeclarativeUI
} // namespace Norvane::JuceNorvaneLib
