#pragma once

#include <array>
#include <string_view>

// Element names of the actions file and the attribute names their readers use.
namespace Norvane::WrapperLib::ParamActionKeys {

// Action keywords, in the order the loader compares an element's name with them.
inline constexpr std::string_view ParamInfoModifier = "param_info_modifier";
inline constexpr std::string_view ParamReseter = "param_reseter";
inline constexpr std::string_view ParamReseterOnLoad = "param_reseter_onload";
inline constexpr std::string_view ParamLinked = "param_linked";
inline constexpr std::string_view SamplesManager = "samplesmanager";
inline constexpr std::string_view XmlDataLoader = "xml_data_loader";
inline constexpr std::string_view PresetParametersLock = "preset_parameters_lock";

inline constexpr std::array<std::string_view, 7> Keywords = {ParamInfoModifier,   ParamReseter,   ParamReseterOnLoad,
                                                             ParamLinked,         SamplesManager, XmlDataLoader,
                                                             PresetParametersLock};

// Attributes and children.
inline constexpr std::string_view Src = "src";
inline constexpr std::string_view Dest = "dest";
inline constexpr std::string_view Child = "child";
inline constexpr std::string_view Name = "name";
inline constexpr std::string_view Param = "param";
inline constexpr std::string_view DefaultValNorm = "defaultvalnorm";
inline constexpr std::string_view DefaultValMapped = "defaultvalmapped";
inline constexpr std::string_view ResetOnChange = "reset_on_change";
inline constexpr std::string_view Unit = "unit";
inline constexpr std::string_view First = "first";
inline constexpr std::string_view Nb = "nb";
inline constexpr std::string_view DefaultItem = "default_item";
inline constexpr std::string_view DataInitVal = "datainitval";
inline constexpr std::string_view DataInitType = "datainitype";
inline constexpr std::string_view BypassOnUndoRedo = "bypass-on-undo-redo";
inline constexpr std::string_view BypassParam = "bypass-param";
inline constexpr std::string_view Master = "master";
inline constexpr std::string_view Link = "link";
inline constexpr std::string_view Reverse = "reverse";
inline constexpr std::string_view Unidirectional = "unidirectional";
inline constexpr std::string_view Sonvista = "sonvista";
inline constexpr std::string_view Path = "path";
inline constexpr std::string_view Lock = "lock";

// The customable preset parameter action.
inline constexpr std::string_view PresetParam = "preset_param";
inline constexpr std::string_view LockParam = "lock_param";
inline constexpr std::string_view Preset = "preset";
inline constexpr std::string_view Value = "value";
inline constexpr std::string_view NoRecall = "no-recall";
inline constexpr std::string_view ClearRecallValuesOnPresetLoading = "clear-recall-values-on-preset-loading";

} // namespace Norvane::WrapperLib::ParamActionKeys
