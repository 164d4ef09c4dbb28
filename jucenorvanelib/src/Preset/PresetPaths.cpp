#include "jucenorvanelib/src/Preset/PresetPaths.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"

#include <boost/io/quoted.hpp>

#include <sstream>

namespace Norvane::JuceNorvaneLib {
namespace fs = std::filesystem;

std::string QuotedPath(const fs::path& path) {
  std::ostringstream out;
  out << boost::io::quoted(path.string(), '&');
  return out.str();
}

std::string GetPresetsRootFolder() { return GetPresetsRootFolder(*Resources::GetInstance()); }

std::string GetPresetsRootFolder(const Resources& resources) {
  // Without a resources folder there is no first candidate: "/preset" is never made.
  const std::string resourcesFolder = resources.GetResourcesFolder();
  const std::string first = resourcesFolder.empty() ? std::string() : GetParentFolder(resourcesFolder) + "/preset";
  const std::string second = resources.GetCommonDataFolder() + "/Norvane/Presets";
  std::error_code error;
  std::string root;
  if (!first.empty() && fs::exists(first, error))
    root = first;
  else if (fs::exists(second, error))
    root = second;
  else {
    // A system-wide install may not let the user write beside its resources.
    root = first;
    if (first.empty() || (!fs::create_directories(first, error) && !fs::is_directory(first, error))) {
      root = second;
      fs::create_directories(second, error);
    }
  }
  CLog::Log("description", LogInfo, "[CONF] Presets located on ", root);
  return root;
}

std::string GetDefaultPresetFilePath(const std::string& variationName) {
  return GetDefaultPresetFilePath(*Resources::GetInstance(), variationName);
}

std::string GetDefaultPresetFilePath(const Resources& resources, const std::string& variationName) {
  // Unknown resources would put the file into the system's shared "/tmp": no path instead.
  const std::string resourcesFolder = resources.GetResourcesFolder();
  if (resourcesFolder.empty())
    return {};
  const auto entries = GetCatalogueTables().mEntries;
  const bool effect =
      kProductInstrumentIndex < entries.size() && entries[kProductInstrumentIndex].mCategory == kEffectCategory;
  return GetParentFolder(resourcesFolder) + "/tmp/defaultpreset" + (effect ? variationName : "") + ".pref";
}

} // namespace Norvane::JuceNorvaneLib
