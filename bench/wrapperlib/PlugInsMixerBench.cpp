// The cost of one host block through the plug-ins mixer with three engines that do almost
// nothing (each writes a constant), serial and with slot 2 on the worker thread. Reports the
// time per block and the 50th and 99th percentiles of the audio thread's wait for the worker.
#include "basictools/DynamicLibrary.h"
#include "wrapperlib/src/NorvaneProcessor/IParametersModifier.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInsMixer.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessDataManager.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessorDescriptors.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvane;
using namespace Norvane::WrapperLib;

class BenchController : public IParametersModifier {
public:
  std::optional<float> GetParameterValue(uint32_t, const SlotContext&) override { return std::nullopt; }
  bool GetParameterRawData(uint32_t, uint32_t& size, const void*& data, bool& pending) override {
    size = 0;
    data = nullptr;
    pending = false;
    return false;
  }
  bool IsGuiVisible(uint32_t) override { return false; }
  std::optional<ExtraParameterIds> GetExtraParameterIds(uint32_t) override { return std::nullopt; }
  int32_t GetReservedParameterId(uint32_t, uint32_t) override { return -1; }
  uint32_t GetSlotInstrument(uint32_t slot) override { return slot == 0 ? 52 : 77; }
  bool IsProcessStarted() override { return true; }
};

void ProcessMixerBlocks(benchmark::State& state) {
  const auto frames = static_cast<int32_t>(state.range(0));
  const bool parallel = state.range(1) != 0;
  const std::string path = std::string(LUMI_TEST_PROCESSOR_DIR) + "/TestProcessorPerInstance.so";
  DynamicLibrary library;
  if (!library.LoadLib(path.c_str(), true)) {
    state.SkipWithError("test processor library not found");
    return;
  }
  ProcessorDescriptors::GetInstance()->Reset();
  for (int p = 0; p < 3; ++p)
    ProcessorDescriptors::GetInstance()->AddDescriptor(path, "engine" + std::to_string(p), p == 0);
  BenchController controller;
  auto plugIns = std::make_unique<PlugInsManager>();
  if (!plugIns->Init(&controller, nullptr) || !plugIns->LoadPlugInsFactories() ||
      !plugIns->PutProcessorInstanceInSlot(plugIns->GetSlots()[1], 0, 77) ||
      !plugIns->PutProcessorInstanceInSlot(plugIns->GetSlots()[2], 0, 77)) {
    state.SkipWithError("engine set-up failed");
    return;
  }
  InstrumentParamDescArray::GetInstance()->Add(52);
  InstrumentParamDescArray::GetInstance()->Add(77);
  auto dataManager = std::make_unique<ProcessDataManager>();
  dataManager->SetUp(&controller, plugIns.get());
  for (uint32_t slot = 0; slot < 3; ++slot)
    dataManager->SetUpSlot(slot);
  auto mixer = std::make_unique<PlugInsMixer>(plugIns.get(), dataManager.get());
  mixer->SetSampleRate(44100.0f, std::nullopt);
  mixer->SetActive(true);

  std::array<std::vector<float>, 2> in{std::vector<float>(4096), std::vector<float>(4096)};
  std::array<std::vector<float>, 2> out{std::vector<float>(4096), std::vector<float>(4096)};
  std::array<float*, 2> inputs{in[0].data(), in[1].data()};
  std::array<float*, 2> outputs{out[0].data(), out[1].data()};
  Steinberg::Vst::AudioBusBuffers inputBus{};
  inputBus.numChannels = 2;
  inputBus.channelBuffers32 = inputs.data();
  Steinberg::Vst::AudioBusBuffers outputBus{};
  outputBus.numChannels = 2;
  outputBus.channelBuffers32 = outputs.data();
  Steinberg::Vst::ProcessData host{};
  host.numSamples = frames;
  host.symbolicSampleSize = Steinberg::Vst::kSample32;
  host.numInputs = 1;
  host.inputs = &inputBus;
  host.numOutputs = 1;
  host.outputs = &outputBus;
  TransitionRecord transition;
  transition.mParallel = parallel;

  std::vector<int64_t> waits;
  waits.reserve(1 << 20);
  for (auto _ : state) {
    mixer->Process(host, transition);
    if (parallel && waits.size() < waits.capacity())
      waits.push_back(mixer->GetLastProbeValue(PlugInsMixer::kProbeAudioWait));
  }
  state.counters["ns_per_block"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate |
                                                                                      benchmark::Counter::kInvert);
  if (!waits.empty()) {
    std::sort(waits.begin(), waits.end());
    state.counters["wait_p50_ns"] = double(waits[waits.size() / 2]);
    state.counters["wait_p99_ns"] = double(waits[std::min(waits.size() - 1, waits.size() * 99 / 100)]);
  }
  mixer->SetActive(false);
  mixer.reset();
  dataManager.reset();
  plugIns.reset();
  ProcessorDescriptors::GetInstance()->Reset();
}

BENCHMARK(ProcessMixerBlocks)->ArgsProduct({{64, 512, 4096}, {0, 1}})->ArgNames({"frames", "parallel"})->UseRealTime();

} // namespace
