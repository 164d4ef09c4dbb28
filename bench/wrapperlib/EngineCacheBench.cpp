// The engine cache's two figures, each as a ratio to a reference measured in the same run:
// - handing an engine whose destructor takes 50 ms to the collector, against destroying it on
//   the calling thread (the ratio should be far below 1: microseconds against 50 ms);
// - making four engines ahead whose initialisation takes 100 ms each, against making one
//   (below 3 means the four were ready in under 300 ms).
// The engines come from the test processor library, whose probe sets the two delays.
#include "tests/support/testprocessor/TestProcessorProbe.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/NorvaneProcessor/PluginCache.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessorDescriptors.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <dlfcn.h>

namespace {

using namespace Norvane::WrapperLib;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class NoController : public IParametersModifier {
public:
  std::optional<float> GetParameterValue(uint32_t, const SlotContext&) override { return std::nullopt; }
  bool GetParameterRawData(uint32_t, uint32_t&, const void*&, bool&) override { return false; }
  bool IsGuiVisible(uint32_t) override { return false; }
  std::optional<ExtraParameterIds> GetExtraParameterIds(uint32_t) override { return std::nullopt; }
  int32_t GetReservedParameterId(uint32_t, uint32_t) override { return -1; }
};

// A loaded manager: main processor 0 and processor 1, whose engines the benchmarks make.
class Rig {
public:
  Rig() {
    ProcessorDescriptors& descriptors = *ProcessorDescriptors::GetInstance();
    descriptors.Reset();
    descriptors.AddDescriptor(Path("V9"), "Main", true);
    descriptors.AddDescriptor(Path("V5"), "Other", false);
    mReady = mManager.Init(&mController, nullptr) && mManager.LoadPlugInsFactories();
    if (void* handle = dlopen(Path("V5").c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      if (auto probe = reinterpret_cast<GetTestProcessorProbeFn>(dlsym(handle, "GetTestProcessorProbe")))
        mProbe = probe();
      dlclose(handle);
    }
  }
  ~Rig() { ProcessorDescriptors::GetInstance()->Reset(); }

  bool IsReady() const { return mReady && mProbe; }
  PlugInsManager& Manager() { return mManager; }
  Norvane::Test::InstanceProbe& Instances() { return mProbe->mInstances; }
  PlugInSlot NewEngine() {
    PlugInSlot slot;
    mManager.InitProcessorInSlot(slot, 1, 0, false);
    return slot;
  }

private:
  static std::string Path(const std::string& variant) {
    return std::string(LUMI_TEST_PROCESSOR_DIR) + "/TestProcessor" + variant + ".so";
  }

  NoController mController;
  PlugInsManager mManager;
  Norvane::Test::TestProcessorProbe* mProbe = nullptr;
  bool mReady = false;
};

void HandOverASlowEngine(benchmark::State& state) {
  Rig rig;
  if (!rig.IsReady()) {
    state.SkipWithError("the test processor library did not load");
    return;
  }
  rig.Instances().SetDestructorDelay(50);
  PlugInSlot reference = rig.NewEngine();
  const Clock::time_point start = Clock::now();
  reference.Clear();
  const double inlineSeconds = Seconds(start);

  double total = 0.0;
  for (auto _ : state) {
    PlugInSlot engine = rig.NewEngine();
    const int32_t destroyed = rig.Instances().CountDestroyed();
    const Clock::time_point begin = Clock::now();
    benchmark::DoNotOptimize(rig.Manager().AddToCacheOrDestroy(std::move(engine)));
    const double elapsed = Seconds(begin);
    state.SetIterationTime(elapsed);
    total += elapsed;
    // Not timed: the collector finishes before the next round.
    rig.Instances().WaitDestroyedCount(destroyed + 1);
  }
  state.counters["inline_destroy_ms"] = inlineSeconds * 1e3;
  state.counters["ratio_to_inline"] = total / static_cast<double>(state.iterations()) / inlineSeconds;
}

void MakeFourSlowEnginesAhead(benchmark::State& state) {
  Rig rig;
  if (!rig.IsReady()) {
    state.SkipWithError("the test processor library did not load");
    return;
  }
  rig.Instances().SetInitializeDelay(100);
  const Clock::time_point start = Clock::now();
  PlugInSlot reference = rig.NewEngine();
  const double oneSeconds = Seconds(start);
  reference.Clear();

  double total = 0.0;
  for (auto _ : state) {
    rig.Manager().SetEngineCacheSettings({{1, {1, 4, 4}}}, 5);
    const Clock::time_point begin = Clock::now();
    rig.Manager().InitEngineCache();
    const double elapsed = Seconds(begin);
    state.SetIterationTime(elapsed);
    total += elapsed;
    if (rig.Manager().GetCache().Count(1) != 4)
      state.SkipWithError("the cache does not hold four engines");
    // Empty again, on this thread, for the next round.
    rig.Manager().SetEngineCacheSettings({}, 0);
    rig.Manager().InitEngineCache();
  }
  state.counters["one_engine_ms"] = oneSeconds * 1e3;
  state.counters["ratio_to_one"] = total / static_cast<double>(state.iterations()) / oneSeconds;
}

BENCHMARK(HandOverASlowEngine)->Iterations(10)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(MakeFourSlowEnginesAhead)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
