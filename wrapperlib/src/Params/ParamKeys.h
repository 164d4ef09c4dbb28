#pragma once

#include <string_view>

// Names shared by the readers and writers of the parameter model.
namespace Norvane::WrapperLib::ParamKeys {

// Appended to the preferences folder as text. It begins with "/": never join it with
// std::filesystem's operator/, which would take it as an absolute path and drop the folder.
inline constexpr std::string_view PrefFileName = "/tmp/plugin.pref.xml";

// Elements and attributes of the preferences file.
inline constexpr std::string_view PrefParamElement = "param";
inline constexpr std::string_view PrefNameAttribute = "name";
inline constexpr std::string_view PrefValueAttribute = "value";
inline constexpr std::string_view PrefDataAttribute = "data";
inline constexpr std::string_view PrefGuiElement = "gui";
inline constexpr std::string_view PrefGuiStringElement = "guiStr";

// "_Slot" + slot number + "_" + name addresses a parameter of another engine slot (case-sensitive).
inline constexpr std::string_view SlotPrefix = "_Slot";

// String preference holding the selected MIDI controller.
inline constexpr std::string_view MidiControllerPref = "MidiController";

} // namespace Norvane::WrapperLib::ParamKeys
