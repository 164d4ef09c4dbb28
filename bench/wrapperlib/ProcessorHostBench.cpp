// The cost of re-blocking: a processor that does nothing, engine block 44, host blocks of
// several sizes. Reported per host frame.
#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace Norvane;
using Norvane::WrapperLib::PlugInHandler;

class NoOpProcessor : public IProcessor_V9 {
public:
  NoOpProcessor() : IProcessor_V9(NewRecord(), {2, 2, 0, 44, 0, 1, 0}) {}
  bool SetUpProcessing(const float*) override { return true; }
  bool GetParameter(uint32_t, float* value) override {
    *value = 0.0f;
    return true;
  }
  bool SetParameter(uint32_t, float) override { return true; }
  bool GetParameterInfo(uint32_t id, ProcessorParamInfo* info) override {
    info->mName[0] = static_cast<char>('A' + id);
    info->mName[1] = '\0';
    return id < 4;
  }
  uint32_t GetParameterCount() override { return 4; }
  bool ProcessV6(void*) override { return true; }
  bool Process(NorvaneProcessData*) override { return true; }
  const Info_V6* GetInfoRecord() override { return mInfo; }

private:
  static Info_V6* NewRecord() {
    auto* info = new Info_V6();
    info->mVersion = 9;
    return info;
  }
};

class NoOpFactory : public IProcessorFactory {
public:
  NoOpFactory() : IProcessorFactory("1", "Norvane", "NoOp") {}
  int32_t GetVersion() override { return 9; }
  IProcessor* CreateProcessor() override { return new NoOpProcessor(); }
};

void ProcessHostBlocks(benchmark::State& state) {
  const auto frames = static_cast<int32_t>(state.range(0));
  NoOpFactory factory;
  PlugInHandler handler("NoOp", 0, &factory, nullptr);
  const float rate = 44100.0f;
  if (!handler.Initialize(false) || !handler.SetUpProcessing(&rate)) {
    state.SkipWithError("handler set-up failed");
    return;
  }
  std::vector<std::vector<float>> in(2, std::vector<float>(4096, 0.25f));
  std::vector<std::vector<float>> out(2, std::vector<float>(4096));
  float* inputs[2] = {in[0].data(), in[1].data()};
  float* outputs[2] = {out[0].data(), out[1].data()};
  NorvaneProcessData record{};
  record.mInputs = inputs;
  record.mNbInputs = 2;
  record.mOutputs = outputs;
  record.mNbOutputs = 2;
  record.mNbFrames = frames;
  record.mSampleRate = 44100.0f;
  record.mTempo = 120.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(handler.Process(record));
    benchmark::ClobberMemory();
  }
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(frames),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

BENCHMARK(ProcessHostBlocks)->Arg(1)->Arg(31)->Arg(64)->Arg(512)->Arg(4095);

} // namespace
