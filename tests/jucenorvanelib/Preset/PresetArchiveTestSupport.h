#pragma once

#include "jucenorvanelib/src/Preset/PresetDataArchive.h"

#include <sstream>
#include <string>

namespace Norvane::JuceNorvaneLib::PresetTests {

inline constexpr const char* kPresetLogConf = "LogInRelease 1\nLogOutputColors 0\npreset debug\ncommon debug\n";

// A preset whose archive is kReferenceLine and one "\n".
inline PresetData ReferencePreset() {
  PresetData preset;
  preset.mId.mName = "Init";
  preset.mId.mPack = "User";
  preset.mId.mInstrument = 52;
  preset.mId.mInstrumentVersion = "1.0.0";
  preset.mId.mType = "Bass";
  preset.mValues = {{"Gain", 0.5f}, {"Mix", 0.12345678901f}};
  preset.mData = {{"Mode", "A"}};
  return preset;
}

inline const std::string kReferenceLine =
    "22 serialization::archive 10 0 7 0 7 4 Init 4 User 52 0  7 Unknown 0 0 0 0 0 0 0  0 5 1.0.0 0 0 0 0 -1 0 0 0  0 "
    "0 1 0 0 0 4 Type 4 Bass 0 0 0 7 0 0 0 0 0 0 2 0 0 0 4 Gain 0.5 3 Mix 0.12345679 1 0 4 Mode 1 A";

inline std::string ArchiveOf(PresetData& preset) {
  std::ostringstream out;
  WritePresetDataArchive(out, preset);
  return out.str();
}

inline PresetData ReadArchive(const std::string& text) {
  std::istringstream in(text);
  PresetData preset;
  ReadPresetDataArchive(preset, in);
  return preset;
}

inline PresetData RoundTrip(PresetData preset) { return ReadArchive(ArchiveOf(preset)); }

} // namespace Norvane::JuceNorvaneLib::PresetTests
