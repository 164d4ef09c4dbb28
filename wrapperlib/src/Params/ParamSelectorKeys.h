#pragma once

#include <array>
#include <string_view>

// Names of the parameter selector (the widget that picks a parameter for a macro or mapping).
namespace Norvane::WrapperLib::ParamSelectorKeys {

inline constexpr std::string_view SetParamDefinedSignal = "SetParamDefined";
inline constexpr std::string_view SetAssociatedMacroDefinedSignal = "SetAssociatedMacroDefined";
inline constexpr std::string_view SetNbDiscretizationStepsSignal = "SetNbDiscretizationSteps";
inline constexpr std::string_view SetBipolarSignal = "SetBipolar";
inline constexpr std::string_view EnableClickSignal = "EnableClick";
inline constexpr std::string_view ResetSignal = "Reset";

// The signals the selector declares, in declaration order.
inline constexpr std::array<std::string_view, 6> Signals = {SetParamDefinedSignal,
                                                            SetAssociatedMacroDefinedSignal,
                                                            SetNbDiscretizationStepsSignal,
                                                            SetBipolarSignal,
                                                            EnableClickSignal,
                                                            ResetSignal};

// Attributes read from the selector's GUI element.
inline constexpr std::string_view ShowPopup = "show-popup";
inline constexpr std::string_view MappingIndex = "mapping-index";
inline constexpr std::string_view Indirection = "indirection";
inline constexpr std::string_view ShowPrefix = "show-prefix";
inline constexpr std::string_view ArrowColor = "arrow-color";

} // namespace Norvane::WrapperLib::ParamSelectorKeys
