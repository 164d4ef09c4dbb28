#pragma once

#include "basictools/stlutils/StringMaps.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

// Constant tables shared by many parts of the plug-in: built at load, read-only afterwards, so
// any thread may read them without a lock.
namespace Norvane {

// Characters a user may type into a name field (preset, bank, pack, playlist, tag, search...).
inline constexpr std::string_view FileNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";
// Added to FileNameCharacters for free-text fields (comments, types).
inline constexpr std::string_view ExtraTextCharacters = "+,;:!?=<>#/\\\"";

using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;
using StringToIntTable = std::unordered_map<std::string, int32_t, StringHash, std::equal_to<>>;
using IntToStringTable = std::unordered_map<int32_t, std::string>;
using IntToIntTable = std::unordered_map<int32_t, int32_t>;

// Device names a file name may not take; looked up with the name upper-cased.
extern const StringSet ReservedFileNames;

// Ways of writing name="value" tried, in this order, by the raw-text attribute search.
inline constexpr std::array<std::string_view, 4> AttributeAssignSpellings = {"=\"", "= \"", " =\"", " = \""};
inline constexpr char AttributeQuote = '"';

// Name under which an imported bank's picture is stored.
inline constexpr std::string_view BankImageName = "__Bank_Image";

// Easing curve names; the position is the easing type.
inline constexpr std::array<std::string_view, 31> EasingNames = {"Linear",
                                                                 "InQuad",
                                                                 "OutQuad",
                                                                 "InOutQuad",
                                                                 "InCubic",
                                                                 "OutCubic",
                                                                 "InOutCubic",
                                                                 "InQuart",
                                                                 "OutQuart",
                                                                 "InOutQuart",
                                                                 "InQuint",
                                                                 "OutQuint",
                                                                 "InOutQuint",
                                                                 "SineEaseIn",
                                                                 "SineEaseOut",
                                                                 "SineEaseInOut",
                                                                 "CircularEaseIn",
                                                                 "CircularEaseOut",
                                                                 "CircularEaseInOut",
                                                                 "ExponentialEaseIn",
                                                                 "ExponentialEaseOut",
                                                                 "ExponentialEaseInOut",
                                                                 "ElasticEaseIn",
                                                                 "ElasticEaseOut",
                                                                 "ElasticEaseInOut",
                                                                 "BackEaseIn",
                                                                 "BackEaseOut",
                                                                 "BackEaseInOut",
                                                                 "BounceEaseIn",
                                                                 "BounceEaseOut",
                                                                 "BounceEaseInOut"};

// Tutorial text elements: the key of each index, in four forms that agree.
inline constexpr std::array<std::string_view, 11> TutorialTextElements = {
    "title", "header", "body", "header2", "body2", "header3", "body3", "tips", "image", "maintitle", "above-header"};
extern const StringToIntTable TutorialTextElementIndex;
extern const IntToStringTable TutorialTextElementName;
extern const IntToIntTable TutorialTextElementIds;

// Button slots a tutorial step can listen to (no id 0).
extern const StringToIntTable SwitchEventIds;
extern const IntToStringTable SwitchEventNames;

// Signal without arguments used to fire a slot by name.
inline constexpr std::string_view InternalPreActionSignal = "__Internal_PreAction";

// Named-pipe channel prefix and message header keys.
inline constexpr std::string_view PipeNamePrefix = "\\\\.\\pipe\\Norvane.";
inline constexpr std::string_view MessageSourceKey = "source";
inline constexpr std::string_view MessageBodyKey = "message";

} // namespace Norvane
