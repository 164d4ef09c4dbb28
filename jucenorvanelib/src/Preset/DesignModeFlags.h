#pragma once

#include <string>

namespace Norvane::JuceNorvaneLib {

// The developer modes, read from marker files in the maker's folder of the common data folder.
struct DesignModeFlags {
  bool mSoundDesignMarkerPresent = false;
  bool mSoundDesignMode = false;
  bool mValidatorMode = false;
};

DesignModeFlags ReadDesignModeFlags();
// The same with the maker's folder given.
DesignModeFlags ReadDesignModeFlags(const std::string& makerFolder);

} // namespace Norvane::JuceNorvaneLib
