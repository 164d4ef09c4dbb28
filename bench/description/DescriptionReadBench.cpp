// Reading a generated processor description of 5,000 parameters in nested blocks and included
// parameter files, as the plug-in does once per process at start-up.

#include "wrapperlib/src/NorvaneProcessor/ContentLoader.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessorDescriptors.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace Norvane::WrapperLib;

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// 5 layers x 20 voices x 40 parameters (one included file) in "vst", 1,000 in "internal".
std::filesystem::path WriteDescription() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "lumi_description_bench";
  std::filesystem::create_directories(folder);

  std::string voice = "<parameters>\n";
  for (int i = 0; i < 10; ++i) {
    const std::string n = std::to_string(i);
    voice += R"(<param name="Level)" + n + R"(" display_name="Level )" + n +
             R"( IDX_Voice" mapping-min="-60")"
             R"( mapping-max="MAX_DB" defaultvalmapped="0" unit="dB" savedinstate="1"/>)"
             "\n";
    voice += R"(<param name="Wave)" + n +
             R"(" default_item="1"><item_list name="Waves"/></param>)"
             "\n";
    voice += R"(<param name="Time)" + n +
             R"x(" mapping="Exp(3)" mapping-min="0.001" mapping-max="10")x"
             R"( group_name="Envelope IDX_Layer"/>)"
             "\n";
    voice += R"(<param name="Step)" + n +
             R"(" mapping-table="Steps" singleid="IDX_Voice"/>)"
             "\n";
  }
  voice += "</parameters>\n";
  WriteFile(folder / "voice.xml", voice);

  std::string state = "<parameters><block name=\"State\" nbblock=\"1000\">"
                      "<param name=\"Value\" datasize=\"8\" transmittedtoprocessor=\"0\"/></block></parameters>";
  WriteFile(folder / "state.xml", state);

  const std::string description = R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode version="1.0.0">
  <constants><double name="MAX_DB" value="6"/><double name="VOICES" value="20"/></constants>
  <item_list name="Waves"><item text="Sine"/><item text="Saw"/><item text="Pulse"/></item_list>
  <mapping-table name="Steps" values="1,2,4,8,16"/>
  <vst>
    <block name="Layer" nbblock="5">
      <block name="Voice" nbblock="VOICES"><xmlfile_parameters filename="voice.xml"/></block>
    </block>
  </vst>
  <internal><xmlfile_parameters filename="state.xml"/></internal>
</rootnode>
)";
  WriteFile(folder / "bench.xml", description);
  return folder / "bench.xml";
}

// Reads the same file again and again: ReadContent directly, since Load reads a path only once.
class BenchLoader : public ContentLoader {
public:
  BenchLoader(int32_t instrument, const std::string& path) : ContentLoader(instrument, false, {}) { mFileName = path; }
};

void BM_ReadDescription(benchmark::State& state) {
  const std::string path = WriteDescription().string();
  ProcessorDescriptors::GetInstance()->Reset();
  ProcessorDescriptors::GetInstance()->AddDescriptor("x86_64-linux/Lumicore.so", "Main", true);
  static int32_t instrument = 90000;
  for (auto _ : state) {
    BenchLoader loader(instrument++, path);
    if (loader.ReadContent("bench") != 1) {
      state.SkipWithError("the description did not read");
      break;
    }
    benchmark::DoNotOptimize(GetVstParamCount(instrument - 1));
  }
  state.counters["params"] =
      static_cast<double>(GetVstParamCount(instrument - 1) + GetInternalParamCount(instrument - 1));
}
// Every read keeps its descriptor set for the life of the process: a bounded number of reads.
BENCHMARK(BM_ReadDescription)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
