#include "wrapperlib/src/NorvaneProcessor/HostInfo.h"

#include "basictools/Resources.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

namespace Norvane::WrapperLib::HostInfo {
namespace {

constexpr int kNoOverride = -1;
std::atomic<int> gHostTypeOverride{kNoOverride};
// -1 none, 0 false, 1 true.
std::atomic<int> gTestHostOverride{kNoOverride};

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

std::string_view BaseName(std::string_view path) {
  const std::size_t separator = path.find_last_of('/');
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// File-name fragments of the hosts that run on this platform, most specific first.
struct ExecutableMatch {
  std::string_view fragment;
  int hostType;
};
constexpr ExecutableMatch kExecutables[] = {
    {"bitwig", 10},   {"reaper", 21},    {"mixbus", 43},  {"ardour", 8},      {"studio one", 38}, {"studioone", 38},
    {"waveform", 47}, {"tracktion", 40}, {"lumitone", 9}, {"vstscanner", 42}, {"reason", 44},
};

// Our own unit-test executables.
constexpr std::string_view kTestExecutables[] = {"wrapperlib_tests", "jucenorvanelib_tests"};

} // namespace

const std::array<std::string_view, kHostTypeCount>& GetHostNames() {
  static constexpr std::array<std::string_view, kHostTypeCount> kNames = {
      "Unknown Host",
      "Ableton Live 6",
      "Ableton Live 7",
      "Ableton Live 8",
      "Ableton Live",
      "Adobe Audition",
      "Adobe Premiere",
      "Apple Logic",
      "Ardour",
      "Standalone Norvane",
      "Bitwig Studio",
      "Cakewalk Sonar 8",
      "Cakewalk Sonar",
      "ProTools",
      "DigitalPerformer",
      "FruityLoops",
      "Garage Band",
      "Magix Samplitude",
      "Main Stage",
      "Pyramix",
      "Muse Receptor",
      "Reaper",
      "Steinberg Cubase 4",
      "Steinberg Cubase 5",
      "Steinberg Cubase 5 Bridged",
      "Steinberg Cubase 6",
      "Steinberg Cubase 7",
      "Steinberg Cubase",
      "Steinberg Nuendo 3",
      "Steinberg Nuendo 4",
      "Steinberg Nuendo 5",
      "Steinberg Nuendo",
      "Steinberg Wavelab 5",
      "Steinberg Wavelab 6",
      "Steinberg Wavelab 7",
      "Steinberg Wavelab 8",
      "Steinberg Wavelab",
      "Steinberg TestHost",
      "Studio One",
      "Tracktion 3",
      "Tracktion",
      "WaveBurner",
      "VBVSTScanner",
      "Mixbus",
      "Reason",
      "Komplete Kontrol",
      "Maschine",
      "Waveform",
  };
  return kNames;
}

int GetHostTypeFromExecutable(std::string_view executablePath) {
  const std::string name = Lowered(BaseName(executablePath));
  if (name.empty())
    return kUnknownHost;
  for (const ExecutableMatch& match : kExecutables)
    if (name.find(match.fragment) != std::string::npos)
      return match.hostType;
  return kUnknownHost;
}

int GetHostType() {
  if (const int forced = gHostTypeOverride.load(); forced != kNoOverride)
    return forced;
  static const int detected = GetHostTypeFromExecutable(GetHostFullPath());
  return detected;
}

bool IsTestHost() {
  if (const int forced = gTestHostOverride.load(); forced != kNoOverride)
    return forced != 0;
  static const bool detected = [] {
    Resources& resources = *Resources::GetInstance();
    if (resources.IsWrapperLibTestHost() || resources.IsJuceLibTestHost())
      return true;
    const std::string path = GetHostFullPath();
    const std::string_view name = BaseName(path);
    return std::find(std::begin(kTestExecutables), std::end(kTestExecutables), name) != std::end(kTestExecutables);
  }();
  return detected;
}

void SetHostTypeOverride(std::optional<int> hostType) { gHostTypeOverride.store(hostType.value_or(kNoOverride)); }

void SetTestHostOverride(std::optional<bool> isTestHost) {
  gTestHostOverride.store(isTestHost ? (*isTestHost ? 1 : 0) : kNoOverride);
}

} // namespace Norvane::WrapperLib::HostInfo
