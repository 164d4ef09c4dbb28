#include "wrapperlib/src/NorvaneProcessor/HostInfo.h"

#include "basictools/Resources.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace Norvane::WrapperLib::HostInfo {
namespace {

constexpr int kNoOverride = -1;
std::atomic<int> gHostTypeOverride{kNoOverride};
// -1 none, 0 false, 1 true.
std::atomic<int> gTestHostOverride{kNoOverride};

// Upper-cases ASCII letters only: the result must not depend on the host's locale.
std::string Uppered(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string_view BaseName(std::string_view path) {
  const std::size_t separator = path.find_last_of('/');
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// The host table: substrings tested in order, case-insensitively, in the executable's file name
// or in its full path; the first match gives the host type. Specific names come before the
// shorter ones they contain.
struct HostRow {
  std::string_view substring;
  bool fullPath;
  int hostType;
};
constexpr HostRow kHostRows[] = {
    {"Live 6.", false, 1},
    {"Live 7.", false, 2},
    {"Live 8.", false, 3},
    {"Live ", false, 4},
    {"Audition", false, 5},
    {"Adobe Premiere", false, 6},
    {"ProTools", false, 13},
    {"SONAR 8", true, 11},
    {"SONAR", false, 12},
    {"Cakewalk", false, 12},
    {"Logic", false, 7},
    {"Tracktion 3", true, 39},
    {"Tracktion", false, 40},
    {"reaper", false, 21},
    {"Cubase4", false, 22},
    {"Cubase5", false, 23},
    {"Cubase6", false, 25},
    {"Cubase7", false, 26},
    {"Cubase", false, 27},
    {"VSTBridgeApp", false, 24},
    {"Wavelab 5", true, 32},
    {"Wavelab 6", true, 33},
    {"Wavelab 7", true, 34},
    {"Wavelab 8", true, 35},
    {"Nuendo", true, 31},
    {"Wavelab", false, 36},
    {"TestHost", false, 37},
    {"rm-host", false, 20},
    {"FL", false, 15},
    {"Studio One", true, 38},
    {"Digital Performer", true, 14},
    {"VST_Scanner", false, 42},
    {"Merging Technologies", true, 19},
    {"Sam", false, 17},
    {"Bitwig", false, 10},
    {"Mixbus", false, 43},
    {"Reason", false, 44},
    {"Komplete Kontrol", false, 45},
    {"Maschine", false, 46},
    {"Waveform", false, 47},
    {"Lumitone", false, 9},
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
  if (executablePath.empty())
    return kUnknownHost;
  const std::string path = Uppered(executablePath);
  const std::string name = Uppered(BaseName(executablePath));
  for (const HostRow& row : kHostRows)
    if ((row.fullPath ? path : name).find(Uppered(row.substring)) != std::string::npos)
      return row.hostType;
  return kUnknownHost;
}

std::string GetHostName(int hostType) {
  if (hostType == kUnknownHost)
    return std::string(BaseName(GetHostFullPath()));
  if (hostType < 0 || hostType >= static_cast<int>(kHostTypeCount))
    return std::string(GetHostNames()[kUnknownHost]);
  return std::string(GetHostNames()[static_cast<std::size_t>(hostType)]);
}

bool IsAbletonLive(int hostType) { return hostType >= 1 && hostType <= 4; }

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
