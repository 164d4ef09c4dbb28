// Reading a controller's action, actions and flags nodes.

#include "basictools/CException.h"
#include "basictools/xml/xml_tools.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"
#include "wrapperlib/src/Midi/IOutputMidiManagerOwner.h"
#include "wrapperlib/src/Midi/MidiDescriptionReading.h"
#include "wrapperlib/src/Midi/OutputMidiManager.h"
#include "wrapperlib/src/Params/BaseParameter.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include <array>
#include <limits>
#include <optional>
#include <tuple>
#include <stdexcept>

namespace Norvane::WrapperLib {

using namespace MidiDescription;

namespace {

constexpr std::array<const char*, 12> kTypeNames = {
    "set_value", "set_led", "set_led_color", "lcd", "send_current_values", "rpn",
    "nrpn", "set_value_wide", "set_led_color_string", "connect", "set_property", "soft_connect"};

// Which protocol versions (1, 2, 3) can build each action type.
constexpr std::array<std::array<bool, 3>, 12> kSupported = {{
    {true, true, false},  // set_value
    {true, true, false},  // set_led
    {false, true, false}, // set_led_color
    {false, true, true},  // lcd
    {true, true, true},   // send_current_values
    {true, true, true},   // rpn
    {true, true, true},   // nrpn
    {false, true, false}, // set_value_wide
    {false, true, true},  // set_led_color_string
    {false, false, true}, // connect
    {false, false, true}, // set_property
    {false, false, true}, // soft_connect
}};

constexpr std::array<std::pair<const char*, uint32_t>, 10> kFlagBits = {{
    {"display_values", MidiControllerFlag::DisplayValues},
    {"can_select_filtering_mode", MidiControllerFlag::CanSelectFilteringMode},
    {"fix_browsing_params", MidiControllerFlag::FixBrowsingParams},
    {"lock_in_category", MidiControllerFlag::LockInCategory},
    {"add_back_button_in_category", MidiControllerFlag::AddBackButtonInCategory},
    {"select_first_preset_on_category_change", MidiControllerFlag::SelectFirstPresetOnCategoryChange},
    {"dont_display_like_animation", MidiControllerFlag::DontDisplayLikeAnimation},
    {"include_all_type_subtype", MidiControllerFlag::IncludeAllTypeSubtype},
    {"include_all_type_subtype_only_on_controller", MidiControllerFlag::IncludeAllTypeSubtypeOnlyOnController},
    {"singleinstance_link", MidiControllerFlag::SingleInstanceLink},
}};

bool IsVersionFree(MidiActionType type) {
  return type == MidiActionType::SendCurrentValues || type == MidiActionType::Rpn || type == MidiActionType::Nrpn;
}

bool IsInitForbidden(MidiActionType type) { return type == MidiActionType::Lcd || type == MidiActionType::SoftConnect; }

std::string TextOf(const XmlNode* node, std::string_view name) {
  const XmlAttribute* attribute = FirstAttribute(node, name);
  return attribute != nullptr ? ValueOf(attribute) : std::string();
}

bool NodeIs(const XmlNode* node, std::string_view name) {
  return std::string_view(node->name(), node->name_size()) == name;
}

// Without a controller the checks against parameters are skipped.
IParamManager* ParamManagerOf(const OutputMidiManager& manager) {
  IOutputMidiManagerOwner* owner = manager.GetOwner();
  return owner != nullptr ? owner->GetParamManager() : nullptr;
}

// The parameter object; an unknown identifier is an error, never a null object.
BaseParameter& GetParamInterface(IParamManager& params, uint32_t id) {
  BaseParameter* parameter = params.GetParameter(id);
  if (parameter == nullptr)
    throw std::out_of_range("ParamInterface " + std::to_string(id) + " not found");
  return *parameter;
}

} // namespace

std::pair<MidiActionType, int32_t> OutputMidiManager::ParseActionType(const XmlNode* node,
                                                                       const MidiControllerDesc& record) {
  const std::string text = xml_tools::GetRequiredAttribute(node, "type");
  int32_t index = -1;
  for (std::size_t i = 0; i < kTypeNames.size(); ++i)
    if (text == kTypeNames[i])
      index = static_cast<int32_t>(i);
  if (index < 0)
    NV_THROW(record.mName + ": Unknown midi message type '" + text + "'");
  int32_t subCommand = -1;
  if (const XmlAttribute* value = FirstAttribute(node, "subcommandid"))
    subCommand = ReadInt(ValueOf(value));
  return {static_cast<MidiActionType>(index), subCommand};
}

uint32_t OutputMidiManager::ParseActionVersion(const XmlNode* node, MidiActionType type,
                                               const MidiControllerDesc& record) {
  const std::string text = xml_tools::GetRequiredAttribute(node, "version");
  const uint32_t version = ReadUnsigned(text);
  if (version < 1 || version > 3)
    NV_THROW(record.mName + ": Bad version for action node: '" + text + "'. Max version is " + std::to_string(3));
  if (!kSupported[static_cast<std::size_t>(type)][version - 1])
    NV_THROW(record.mName + ": Action '" + TextOf(node, "type") + "' not supported by protocol version " +
             std::to_string(version));
  return version;
}

uint32_t OutputMidiManager::GetActionParamId(const XmlNode* node, const MidiControllerDesc& record,
                                             const ParamLookup& lookup) {
  const std::string name = xml_tools::GetRequiredAttribute(node, "param");
  const uint32_t id = lookup ? lookup(name) : kNoMidiParam;
  if (id == kNoMidiParam)
    NV_THROW(record.mName + ": bad parameter name: " + name);
  return id;
}

void OutputMidiManager::ParseActions(OutputMidiManager& manager, const XmlNode* controller, MidiControllerDesc& record,
                                     const ParamLookup& lookup) {
  const auto typeAndVersion = [&](const XmlNode* node) {
    const auto [type, subCommand] = ParseActionType(node, record);
    const uint32_t version = IsVersionFree(type) ? 1 : ParseActionVersion(node, type, record);
    return std::tuple<MidiActionType, int32_t, uint32_t>(type, subCommand, version);
  };

  ForEachChild(controller, "action", [&](const XmlNode* node) {
    const auto [type, subCommand, version] = typeAndVersion(node);
    MidiControllerAction* action = nullptr;
    if (FirstAttribute(node, "init") != nullptr) {
      if (IsInitForbidden(type))
        NV_THROW(record.mName + ": lcd or soft_connect action can't be done at init.");
      action = &record.mInitActions.emplace_back();
    } else if (FirstAttribute(node, "on_close") != nullptr) {
      action = &record.mOnCloseActions.emplace_back();
    } else if (FirstAttribute(node, "param") != nullptr) {
      const uint32_t id = GetActionParamId(node, record, lookup);
      auto [entry, inserted] = record.mParamActions.try_emplace(id);
      if (!inserted)
        NV_THROW(record.mName + ": param " + TextOf(node, "param") + " has been assigned twice.");
      action = &entry.value();
      action->mParamId = id;
    } else {
      NV_THROW("  " + record.mName +
               ": single action node requires \"init\" \"on_close\" or \"param\" attribute.\n  Did you mean "
               "\"actions\" instead of \"action\" ?\n");
    }
    ParseAction(manager, node, *action, type, subCommand, version, record, lookup);
  });

  ForEachChild(controller, "actions", [&](const XmlNode* group) {
    const auto [type, subCommand, version] = typeAndVersion(group);
    uint8_t index = 255;
    if (const XmlAttribute* value = FirstAttribute(group, "index"))
      index = static_cast<uint8_t>(ReadUnsigned(ValueOf(value)) & 0xFF);
    if (FirstAttribute(group, "init") != nullptr || FirstAttribute(group, "param") != nullptr ||
        FirstAttribute(group, "on_close") != nullptr)
      NV_THROW("  " + record.mName +
               ": actions node can't have \"init\" \"on_close\" or \"param\" attribute (must be child nodes).\n  Did "
               "you mean \"action\" instead of \"actions\" ?\n");

    ForEachChild(group, "param", [&](const XmlNode* node) {
      const uint32_t id = GetActionParamId(node, record, lookup);
      auto [entry, inserted] = record.mParamActions.try_emplace(id);
      if (!inserted)
        NV_THROW(record.mName + ": paramid " + std::to_string(id) + " have been assigned two times.");
      MidiControllerAction& action = entry.value();
      action.mIndex = index;
      action.mParamId = id;
      ParseAction(manager, node, action, type, subCommand, version, record, lookup);
    });
    ForEachChild(group, "control", [&](const XmlNode* node) {
      const int32_t control = JuceNorvaneLib::XMLUtils::GetRequiredBoundedIntAttribute(
          "control", node, nullptr, NumericConstants(), "", std::numeric_limits<int32_t>::max());
      auto [entry, inserted] = record.mControlActions.try_emplace(control);
      if (!inserted)
        NV_THROW(record.mName + ": cc " + std::to_string(control) + " has been assigned twice.");
      MidiControllerAction& action = entry.value();
      action.mIndex = index;
      action.mParamId = kNoMidiParam;
      action.mControl = control;
      action.mOnlyIfChanged = true;
      ParseAction(manager, node, action, type, subCommand, version, record, lookup);
    });
    ForEachChild(group, "init", [&](const XmlNode* node) {
      if (IsInitForbidden(type))
        NV_THROW(record.mName + ": lcd, display_value or soft_connect action can't be done at init.");
      ParseAction(manager, node, record.mInitActions.emplace_back(), type, subCommand, version, record, lookup);
    });
    ForEachChild(group, "on_close", [&](const XmlNode* node) {
      ParseAction(manager, node, record.mOnCloseActions.emplace_back(), type, subCommand, version, record, lookup);
    });
  });

  ForEachChild(controller, "flags", [&](const XmlNode* node) {
    for (const auto& [name, bit] : kFlagBits)
      if (const XmlAttribute* value = FirstAttribute(node, name)) {
        if (ReadBool(value, name))
          record.mFlags |= bit;
        else
          record.mFlags &= ~bit;
      }
  });
}

void OutputMidiManager::ParseAction(OutputMidiManager& manager, const XmlNode* node, MidiControllerAction& action,
                                    MidiActionType type, int32_t subCommandId, uint32_t version,
                                    const MidiControllerDesc& record, const ParamLookup&) {
  action.mType = type;
  action.mSubCommandId = subCommandId;
  action.mVersion = version;
  const std::string& name = record.mName;
  const std::string typeText = TextOf(node, "type");
  const bool itemsAllowed =
      type != MidiActionType::Lcd && type != MidiActionType::SendCurrentValues && type != MidiActionType::SoftConnect;
  const bool onValueAllowed = itemsAllowed && type != MidiActionType::SetLedColorString;
  IParamManager* params = ParamManagerOf(manager);

  const XmlAttribute* onValue = FirstAttribute(node, "onvalue");
  if (onValue != nullptr) {
    if (!onValueAllowed)
      NV_THROW(name + ": " + typeText + ": can't have 'onvalue' attribute.");
    action.mOnValue = ReadInt(ValueOf(onValue));
    if (action.mOnValue < 0 || action.mOnValue > 127)
      NV_THROW(name + ": onvalue must be between 0 and 127.");
  } else {
    action.mOnValue = -1;
  }

  if (const XmlAttribute* discrete = FirstAttribute(node, "senddiscreteval"); discrete && ReadBool(discrete, "senddiscreteval")) {
    if (!onValueAllowed)
      NV_THROW(name + ": " + typeText + ": can't have 'onvalue' attribute.");
    if (onValue != nullptr)
      NV_THROW(name + ": can't have both 'onvalue' and 'senddiscreteval'.");
    if (action.mParamId == kNoMidiParam)
      NV_THROW(name + ": 'senddiscreteval' needs a param.");
    if (params != nullptr) {
      const uint32_t count = params->GetDescriptor(action.mParamId).GetItemCount();
      if (count == 0)
        NV_THROW(name + ": 'senddiscreteval' needs a parameter with items, param " + TextOf(node, "param") + " (id " +
                 std::to_string(action.mParamId) + ") has none.");
      action.mDiscreteCount = static_cast<int32_t>(count);
    }
  }

  const XmlAttribute* fromCC = FirstAttribute(node, "transmitfromcc");
  const XmlAttribute* fromRPN = FirstAttribute(node, "transmitfromrpn");
  const XmlAttribute* fromOther = FirstAttribute(node, "transmitfromother");
  const XmlAttribute* onlyFromCC = FirstAttribute(node, "onlyfromcc");
  if (onlyFromCC != nullptr && ReadBool(onlyFromCC, "onlyfromcc")) {
    if (fromCC != nullptr || fromRPN != nullptr || fromOther != nullptr)
      NV_THROW(name + ": onlyfromcc can't be used with transmitfromcc, transmitfromrpn or transmitfromother.");
    action.mTransmitFromCC = true;
    action.mTransmitFromRPN = false;
    action.mTransmitFromOther = false;
  } else {
    if (fromCC != nullptr)
      action.mTransmitFromCC = ReadBool(fromCC, "transmitfromcc");
    if (fromRPN != nullptr)
      action.mTransmitFromRPN = ReadBool(fromRPN, "transmitfromrpn");
    if (fromOther != nullptr)
      action.mTransmitFromOther = ReadBool(fromOther, "transmitfromother");
  }
  if (const XmlAttribute* value = FirstAttribute(node, "onlyifchanged"))
    action.mOnlyIfChanged = ReadBool(value, "onlyifchanged");
  if (const XmlAttribute* value = FirstAttribute(node, "async"))
    action.mAsync = ReadBool(value, "async");

  // The parameter's item count when it is discrete and the controller can tell.
  const auto discreteCount = [&]() -> std::optional<uint32_t> {
    if (action.mParamId == kNoMidiParam || params == nullptr)
      return std::nullopt;
    BaseParameter& parameter = GetParamInterface(*params, action.mParamId);
    if (!parameter.IsList())
      return std::nullopt;
    return parameter.GetItemCount();
  };

  const XmlAttribute* itemId = FirstAttribute(node, "itemid");
  const XmlNode* firstItem = FirstChild(node, "item");
  const XmlNode* firstMultiple = FirstChild(node, "multiple_item");
  const bool isParamNode = NodeIs(node, "param");
  if (itemId != nullptr || firstItem != nullptr || firstMultiple != nullptr) {
    if (!itemsAllowed)
      NV_THROW(name + ": " + typeText + " action can't have an itemid attribute or a list of items.'");
    if (itemId != nullptr && (firstItem != nullptr || firstMultiple != nullptr)) {
      if (isParamNode)
        NV_THROW(name + ": action on param " + TextOf(node, "param") +
                 ": can't have an itemid attribute and a list of items'");
      NV_THROW(name + ": action on init " + ": can't have an itemid attribute and a list of items'");
    }
    if (itemId != nullptr) {
      action.mItemId = static_cast<int32_t>(ReadUnsigned(ValueOf(itemId)));
    } else if (firstItem == nullptr) {
      action.mUseMultipleItems = true;
      ForEachChild(node, "multiple_item", [&](const XmlNode* item) { ParseActionItem(record, action, item); });
    } else {
      ForEachChild(node, "item", [&](const XmlNode* item) { ParseActionItem(record, action, item); });
      if (const auto count = discreteCount(); count && action.mItems.size() != *count)
        NV_THROW(name + ": nb items (" + std::to_string(action.mItems.size()) + ") MUST BE EQUAL to param nb items (" +
                 std::to_string(*count) + ")");
    }
  } else if (itemsAllowed) {
    if (isParamNode)
      NV_THROW(name + ": action on param " + TextOf(node, "param") +
               ": must have either an itemid attribute or a list of items'");
    NV_THROW(name + ": action on init " + ": must have either an itemid attribute or a list of items'");
  }

  if (const XmlAttribute* index = FirstAttribute(node, "index")) {
    if (type != MidiActionType::SetProperty)
      NV_THROW(name + ": action " + typeText + " does not support 'index' attribute");
    // Decimal here, unlike the C-notation numbers: "010" is ten.
    action.mIndex = static_cast<uint8_t>(std::stoi(ValueOf(index), nullptr, 10) & 0xFF);
  }

  if (FirstChild(node, "value") != nullptr) {
    if (FirstAttribute(node, "param") == nullptr)
      NV_THROW(name + ": action " + typeText + " on param - missing parameter attribute.");
    if (type != MidiActionType::SetLedColorString)
      NV_THROW(name + ": action " + typeText + " don't support group values.");
    ForEachChild(node, "value", [&](const XmlNode* value) {
      const XmlAttribute* text = FirstAttribute(value, "string");
      if (text == nullptr)
        NV_THROW(name + ": action " + typeText + "value node only support string values for now.'");
      const std::string string = ValueOf(text);
      if (string.starts_with("0x")) {
        const std::string digits = string.substr(2);
        std::string bytes;
        if (digits.size() % 2 == 0)
          for (std::size_t i = 0; i < digits.size(); i += 2)
            bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
        action.mValues.push_back(std::move(bytes));
      } else {
        action.mValues.push_back(string);
      }
    });
    if (const auto count = discreteCount(); count && action.mValues.size() != *count)
      NV_THROW(name + ": Param values nb items (" + std::to_string(action.mValues.size()) +
               ") MUST BE EQUAL to param (id=" + std::to_string(action.mParamId) +
               ", itemid=" + std::to_string(action.mItemId) + ") nb items (" + std::to_string(*count) + ")");
  }
}

void OutputMidiManager::ParseActionItem(const MidiControllerDesc& record, MidiControllerAction& action,
                                        const XmlNode* node) {
  const XmlAttribute* itemId = FirstAttribute(node, "itemid");
  const XmlAttribute* allOff = FirstAttribute(node, "all_items_off");
  if ((itemId == nullptr) == (allOff == nullptr))
    NV_THROW(record.mName +
             ": must have EITHER an itemid=Item HW or all_items_off='1' (all others items are off)");
  if (allOff != nullptr) {
    if (ValueOf(allOff) != "1")
      NV_THROW(record.mName + ": noitem=1 is the only syntax enabled with attribute all_items_off");
    action.mItems.push_back(0);
    return;
  }
  const uint32_t id = ReadUnsigned(ValueOf(itemId));
  if (id == 0)
    NV_THROW(record.mName + ": cannot have itemid=0. You must use all_items_off='1' (all others items are off)");
  action.mItems.push_back(static_cast<int32_t>(id));
}

} // namespace Norvane::WrapperLib
