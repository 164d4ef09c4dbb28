// The module's exported entry points (platform/aax/README.md). No exception leaves them.

#include "basictools/Log.h"
#include "lumibridge/src/Lumibridge_Describe.h"
#include "platform/aax/AAX_ACF.h"
#include "platform/aax/AAX_IHostServices.h"

#include <exception>

#define LUMIBRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

template <typename F> AAX_Result Entry(const char* name, F&& body) noexcept {
  const char* what = "unknown exception";
  try {
    return body();
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  try {
    Norvane::CLog::Log("description", Norvane::LogError, "Exception stopped in ", name, ": ", what);
  } catch (...) {
  }
  return AAX_ERROR_UNKNOWN_EXCEPTION;
}

} // namespace

LUMIBRIDGE_EXPORT AAX_Result ACFStartup(AAX_IHostServices* hostServices) {
  AAX_CHostServices::Set(hostServices);
  return AAX_SUCCESS;
}

LUMIBRIDGE_EXPORT AAX_Result ACFShutdown() {
  AAX_CHostServices::Set(nullptr);
  return AAX_SUCCESS;
}

LUMIBRIDGE_EXPORT AAX_Result ACFRegisterPlugin(AAX_ICollection* collection) {
  return Entry("ACFRegisterPlugin", [&] { return Norvane::Lumibridge::GetEffectDescriptions(collection); });
}

// The module has one effect, all of which ACFRegisterPlugin describes: nothing more to add.
LUMIBRIDGE_EXPORT AAX_Result ACFRegisterComponent(AAX_ICollection* collection, uint32_t) {
  return collection ? AAX_SUCCESS : AAX_ERROR_NULL_OBJECT;
}

LUMIBRIDGE_EXPORT AAX_Result ACFGetClassFactory(void* proc, AAX_CProcPtrID procID, void** object) {
  return Entry("ACFGetClassFactory", [&] { return AAX_CreateFromProc(proc, procID, object); });
}

LUMIBRIDGE_EXPORT AAX_Result ACFCanUnloadNow() { return AAX_LiveObjectCount() == 0 ? AAX_SUCCESS : kAAX_ObjectsAlive; }

LUMIBRIDGE_EXPORT AAX_Result ACFGetSDKVersion(uint64_t* version) {
  if (!version)
    return AAX_ERROR_NULL_OBJECT;
  *version = kAAX_LayerVersion;
  return AAX_SUCCESS;
}
