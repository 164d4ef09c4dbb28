#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Norvane::JuceNorvaneLib {

class PresetDataId;

// Major.minor only; a text without "." reads as 0.0 silently, one whose numbers are both 0 is
// logged as invalid.
bool VersionAStrictlyGreaterThanVersionB(const std::string& a, const std::string& b);
// Major.minor.patch, missing numbers read as 0; text beyond the third number is ignored.
bool VersionLess(std::string_view a, std::string_view b);
bool VersionLessOrEqual(std::string_view a, std::string_view b);

// The host product's version stamps of a preset of instrument 60; nothing for other instruments.
void StampSonvistaVersions(int32_t instrument, PresetDataId& id, bool stampLast);

} // namespace Norvane::JuceNorvaneLib
