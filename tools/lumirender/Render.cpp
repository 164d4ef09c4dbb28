#include "tools/lumirender/Render.h"

#include "tools/host/MidiFile.h"
#include "tools/host/ParameterTable.h"
#include "tools/host/ProcessorLibrary.h"
#include "tools/host/ToolHost.h"
#include "tools/host/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace Norvane::Tools {

namespace {

constexpr const char* kUsage =
    "usage: lumirender [--lib /abs/path/Lumicore.so] [--modulator speech.wav] [--midi song.mid | --notes 48,52,55]\n"
    "                  [--params table.txt] [--set \"name=value\"]... [--out render.wav]\n"
    "Plays the notes (held for the modulator's length) or the MIDI file through the vocoder with the\n"
    "modulator on its side-chain and writes a stereo WAV of the modulator's length plus one second.\n";

constexpr double kTailSeconds = 1.0;

struct Options {
  std::string mLib;
  std::string mModulator;
  std::string mMidi;
  std::string mParams;
  std::string mOut = "lumirender.wav";
  std::vector<int> mNotes{48, 52, 55};
  std::vector<std::string> mSets;
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// --help: the usage goes to standard output and the program succeeds.
struct HelpRequest {};

std::vector<int> ParseNotes(const std::string& text) {
  std::vector<int> notes;
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t comma = std::min(text.find(',', pos), text.size());
    const std::string item = text.substr(pos, comma - pos);
    char* end = nullptr;
    const long note = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || note < 0 || note > 127)
      throw UsageError("--notes takes MIDI note numbers 0 to 127 separated by commas, got \"" + text + "\"");
    notes.push_back(static_cast<int>(note));
    pos = comma + 1;
  }
  return notes;
}

Options ParseOptions(const std::vector<std::string>& args, const std::string& programDir) {
  Options options;
  options.mLib = programDir + "/Lumicore.so";
  options.mModulator = programDir + "/lumirender-data/speech.wav";
  options.mParams = programDir + "/lumirender-data/render-params.txt";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size())
        throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--lib") {
      options.mLib = value();
      if (options.mLib.empty() || options.mLib.front() != '/')
        throw UsageError("--lib takes an absolute path");
    } else if (arg == "--modulator")
      options.mModulator = value();
    else if (arg == "--midi")
      options.mMidi = value();
    else if (arg == "--notes")
      options.mNotes = ParseNotes(value());
    else if (arg == "--params")
      options.mParams = value();
    else if (arg == "--set")
      options.mSets.push_back(value());
    else if (arg == "--out")
      options.mOut = value();
    else if (arg == "--help" || arg == "-h")
      throw HelpRequest{};
    else
      throw UsageError("unknown argument \"" + arg + "\"");
  }
  return options;
}

void ApplyParameter(ToolHost& host, const std::string& name, float value) {
  const auto id = host.FindParameter(name);
  if (!id)
    throw std::runtime_error("unknown parameter \"" + name + "\"");
  host.QueueParameter(*id, value);
}

int Render(const Options& options, std::ostream& out, std::ostream& err) {
  const AudioData modulator = ReadAudioFile(options.mModulator);
  if (modulator.mSampleRate < 44100 || modulator.mSampleRate > 384000)
    throw std::runtime_error(options.mModulator + ": sample rate " + std::to_string(modulator.mSampleRate) +
                             " Hz is outside 44100 to 384000 Hz");
  if (modulator.mChannels.empty() || modulator.mChannels.size() > 2)
    throw std::runtime_error(options.mModulator + ": " + std::to_string(modulator.mChannels.size()) +
                             " channels; the side-chain takes 1 or 2");
  std::vector<TimedMidiEvent> midi;
  if (!options.mMidi.empty())
    midi = ReadMidiFile(options.mMidi);
  ParameterTable table;
  if (!options.mParams.empty())
    table = ReadParameterTable(options.mParams);
  for (const std::string& set : options.mSets)
    table.push_back(ParseParameterAssignment(set, "--set"));

  std::string error;
  auto library = ProcessorLibrary::Open(options.mLib, error);
  if (!library)
    throw std::runtime_error("cannot load the DSP library: " + error);
  ToolHost host(library->Factory());
  const double rate = modulator.mSampleRate;
  if (!host.SetUp(static_cast<float>(rate)))
    throw std::runtime_error("the processor refused a sample rate of " + std::to_string(modulator.mSampleRate) + " Hz");
  for (const auto& [name, value] : table)
    ApplyParameter(host, name, value);

  const size_t inputFrames = modulator.Frames();
  const size_t totalFrames = inputFrames + static_cast<size_t>(std::lround(kTailSeconds * rate));
  if (midi.empty()) {
    // The chord is held over the modulator and released for the tail.
    const double release = static_cast<double>(inputFrames) / rate;
    for (int note : options.mNotes) {
      midi.push_back({0.0, 0x90, static_cast<uint8_t>(note), 100});
      midi.push_back({release, 0x80, static_cast<uint8_t>(note), 0});
    }
    std::stable_sort(midi.begin(), midi.end(),
                     [](const TimedMidiEvent& a, const TimedMidiEvent& b) { return a.mSeconds < b.mSeconds; });
  }

  const uint32_t block = host.GetBlockSize();
  const size_t nbChannels = modulator.mChannels.size();
  std::vector<std::vector<float>> sideChain(nbChannels, std::vector<float>(block));
  std::vector<float> left(block), right(block);
  AudioData result;
  result.mSampleRate = modulator.mSampleRate;
  result.mChannels.assign(2, std::vector<float>(totalFrames));
  size_t nextEvent = 0;
  size_t droppedEvents = 0;
  bool everFinite = true;
  for (size_t frame = 0; frame < totalFrames; frame += block) {
    const double blockEnd = static_cast<double>(frame + block) / rate;
    for (; nextEvent < midi.size() && midi[nextEvent].mSeconds < blockEnd; ++nextEvent)
      if (!host.QueueMidi(midi[nextEvent].mStatus, midi[nextEvent].mData1, midi[nextEvent].mData2))
        ++droppedEvents;
    const float* inputs[2] = {nullptr, nullptr};
    for (size_t c = 0; c < nbChannels; ++c) {
      std::fill(sideChain[c].begin(), sideChain[c].end(), 0.f);
      if (frame < inputFrames) {
        const size_t count = std::min<size_t>(block, inputFrames - frame);
        std::copy_n(modulator.mChannels[c].begin() + static_cast<std::ptrdiff_t>(frame), count, sideChain[c].begin());
      }
      inputs[c] = sideChain[c].data();
    }
    if (!host.ProcessBlock(inputs, static_cast<uint32_t>(nbChannels), left.data(), right.data()))
      throw std::runtime_error("the processor failed a block at frame " + std::to_string(frame));
    const size_t count = std::min<size_t>(block, totalFrames - frame);
    for (size_t i = 0; i < count; ++i) {
      everFinite = everFinite && std::isfinite(left[i]) && std::isfinite(right[i]);
      result.mChannels[0][frame + i] = left[i];
      result.mChannels[1][frame + i] = right[i];
    }
  }
  if (!everFinite)
    throw std::runtime_error("the engine produced non-finite samples");
  const size_t clipped = WriteWavFile(options.mOut, result);
  out << "lumirender: wrote " << options.mOut << " (" << totalFrames << " frames at " << modulator.mSampleRate
      << " Hz)\n";
  if (clipped)
    err << "lumirender: warning: " << clipped << " samples beyond full scale were clipped\n";
  if (droppedEvents)
    out << "lumirender: " << droppedEvents << " MIDI events dropped (too many in one block)\n";
  return 0;
}

} // namespace

int RunLumirender(const std::vector<std::string>& args, const std::string& programDir, std::ostream& out,
                  std::ostream& err) {
  try {
    return Render(ParseOptions(args, programDir), out, err);
  } catch (const HelpRequest&) {
    out << kUsage;
    return 0;
  } catch (const UsageError& e) {
    err << "lumirender: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    err << "lumirender: " << e.what() << "\n";
    return 1;
  }
}

} // namespace Norvane::Tools
