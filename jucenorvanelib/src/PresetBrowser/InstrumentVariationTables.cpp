#include "jucenorvanelib/src/PresetBrowser/InstrumentVariationTables.h"

namespace Norvane::JuceNorvaneLib {

const std::map<int32_t, ProductVariation> ProductVariations = {
    {0, {"", {"Undefined"}, false}},
    {20, {"Variations", {"Stereo", "Mono"}, false}},
    {26, {"Voice1_Luxmere_Voice_EditMode", {"Veltra", "Veltra", "Veltra"}, false}},
    {29, {"Variations", {"Stereo", "Mono"}, false}},
    {30, {"Variations", {"Stereo", "Mono"}, false}},
    {33, {"Variations", {"Stereo", "Mono"}, false}},
    {40, {"Variations", {"Stereo", "Mono"}, false}},
    {41, {"Variations", {"Stereo", "Mono"}, false}},
    {42, {"Variations", {"Stereo", "Mono"}, false}},
    {44, {"Variations", {"Stereo", "Mono"}, false}},
    {45, {"Variations", {"Stereo", "Mono"}, false}},
    {46, {"Variations", {"Stereo", "Mono"}, false}},
    {54, {"Variations", {"Stereo", "Mono"}, false}},
    {55, {"Variations", {"Stereo", "Mono"}, false}},
    {56, {"Variations", {"Stereo", "Mono"}, false}},
    {61, {"Variations", {"Stereo", "Mono"}, false}},
    {63, {"Variations", {"Stereo", "Mono"}, false}},
    {64, {"Variations", {"Stereo", "Mono"}, false}},
    {79, {"Variations", {"Stereo", "MonoToStereo", "Mono"}, false}},
    {90, {"Variations", {"Stereo", "MonoToStereo", "Mono"}, false}},
    {95, {"Variations", {"Stereo", "MonoToStereo"}, false}},
    {99, {"Variations", {"Stereo", "MonoToStereo", "Mono"}, false}},
    {100, {"Variations", {"Stereo", "MonoToStereo"}, false}},
    {104, {"Variations", {"Stereo", "MonoToStereo"}, false}},
};

const std::map<int32_t, int32_t> SupersededProducts = {
    {1, 60}, {3, 94}, {4, 72}, {6, 68}, {7, 58}, {8, 103}, {9, 88}, {16, 28}, {17, 59}, {18, 38}, {28, 73},
};

const std::map<int32_t, std::string> DisplayNameAliases = {};

} // namespace Norvane::JuceNorvaneLib
