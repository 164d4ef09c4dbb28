// The DSP library's only export: the factory the plug-in module asks for a processor.
#include "processor/DsplibProcessor.h"
#include "processor/Lumicore.h"

#include <cstdio>
#include <new>

namespace Norvane::Processor {

namespace {

class LumicoreFactory final : public IProcessorFactory {
public:
  LumicoreFactory() : IProcessorFactory("", "", "") {
    std::snprintf(mVersion, sizeof(mVersion), "%s", "1.6.5.6366");
    std::snprintf(mVendor, sizeof(mVendor), "%s", "Norvane");
    std::snprintf(mProduct, sizeof(mProduct), "%s", "Lumitone");
  }
  int32_t GetVersion() override { return 9; }
  IProcessor* CreateProcessor() override { return DsplibProcessor<Lumicore, 1>::Create(); }
};

} // namespace

} // namespace Norvane::Processor

extern "C" NORVANE_PROCESSOR_API Norvane::IProcessorFactory* GetProcessorFactory() {
  return new (std::nothrow) Norvane::Processor::LumicoreFactory();
}
