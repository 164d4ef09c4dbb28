#include "jucenorvanelib/src/Preset/DesignModeFlags.h"

#include "basictools/Resources.h"

#include <filesystem>
#include <fstream>

namespace Norvane::JuceNorvaneLib {

DesignModeFlags ReadDesignModeFlags() {
  return ReadDesignModeFlags(Resources::GetInstance()->GetCommonDataFolder() + "/Norvane");
}

DesignModeFlags ReadDesignModeFlags(const std::string& makerFolder) {
  DesignModeFlags flags;
  const std::string soundDesignMarker = makerFolder + "/sounddesignmode.txt";
  std::error_code error;
  if (std::filesystem::exists(soundDesignMarker, error)) {
    flags.mSoundDesignMarkerPresent = true;
    std::ifstream file(soundDesignMarker, std::ios::binary);
    char first = 0;
    // An empty marker file turns the mode on: only a leading "0" turns it off.
    flags.mSoundDesignMode = !(file.get(first) && first == '0');
    return flags;
  }
  flags.mValidatorMode = std::filesystem::exists(makerFolder + "/validatormode.txt", error);
  return flags;
}

} // namespace Norvane::JuceNorvaneLib
