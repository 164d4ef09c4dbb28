#include "tests/lumicore/voices/TunableMts.h"

#include <dlfcn.h>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace Norvane::Test {

namespace {

template <typename Fn>
void Resolve(void* handle, const char* name, Fn& target) {
  target = reinterpret_cast<Fn>(dlsym(handle, name));
  if (target == nullptr)
    throw std::runtime_error(std::string("fake libMTS.so lacks ") + name);
}

} // namespace

TunableMts::TunableMts()
    : mBinding(Platform::Mts::Bind({std::filesystem::path(LUMI_FAKE_MTS_TUNABLE).parent_path().string()})) {
  if (!mBinding.IsLoaded())
    throw std::runtime_error("the tunable fake libMTS.so did not bind");
  // The instance the binding opened (same file): its setters steer the binding's tables.
  void* handle = dlopen(LUMI_FAKE_MTS_TUNABLE, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr)
    throw std::runtime_error("the tunable fake libMTS.so is not loaded");
  Resolve(handle, "FakeMts_Reset", mReset);
  Resolve(handle, "FakeMts_SetHasMaster", mSetHasMaster);
  Resolve(handle, "FakeMts_SetFrequency", mSetFrequency);
  Resolve(handle, "FakeMts_SetChannelFrequency", mSetChannelFrequency);
  Resolve(handle, "FakeMts_SetMultiChannel", mSetMultiChannel);
  Resolve(handle, "FakeMts_SetFiltered", mSetFiltered);
  Resolve(handle, "FakeMts_SetChannelFiltered", mSetChannelFiltered);
  Resolve(handle, "FakeMts_RegisteredClients", mRegisteredClients);
  Resolve(handle, "FakeMts_OutOfRangeChannelQueries", mOutOfRangeChannelQueries);
  dlclose(handle); // drops only the reference taken here
}

TunableMts& TunableMts::Fresh() {
  static TunableMts instance;
  instance.mReset();
  return instance;
}

} // namespace Norvane::Test
