#pragma once

#include "jucenorvanelib/src/Preset/PresetDataId.h"

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

// One row of the browser's result list: the preset's header followed by what the list needs
// besides it.
struct PresetResultRow : PresetDataId {
  void Set(const PresetDataId& header, int32_t key, std::string path, bool featured, bool multiHostFactory) {
    static_cast<PresetDataId&>(*this) = header;
    mKey = key;
    mPath = std::move(path);
    mFeatured = featured;
    mMultiHostFactory = multiHostFactory;
  }

  int32_t mKey = 0;               // Preset_Id key
  std::string mPath;              // preset file path
  bool mFeatured = false;         // listed in Featured for the current instrument
  bool mMultiHostFactory = false; // a factory preset of the multi-instrument host product
};

} // namespace Norvane::JuceNorvaneLib
