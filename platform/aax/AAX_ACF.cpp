#include "platform/aax/AAX_ACF.h"

#include "basictools/Log.h"
#include "platform/aax/AAX_CEffectGUI.h"
#include "platform/aax/AAX_CEffectParameters.h"
#include "platform/aax/AAX_IHostServices.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <string>

namespace {

std::atomic<AAX_IHostServices*> gHostServices{nullptr};
std::atomic<int32_t> gLiveObjects{0};

void LogStopped(const char* category, const char* call, const char* what) {
  // Logging itself may throw (allocation, or an assertion set to raise): nothing may escape.
  try {
    Norvane::CLog::Log(category, Norvane::LogError, "Exception stopped in ", call, ": ", what);
  } catch (...) {
  }
}

// Runs a host-facing call; any exception becomes a log line and AAX_ERROR_UNKNOWN_EXCEPTION.
template <typename F> AAX_Result Guarded(const char* category, const char* call, F&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    LogStopped(category, call, e.what());
  } catch (...) {
    LogStopped(category, call, "unknown exception");
  }
  return AAX_ERROR_UNKNOWN_EXCEPTION;
}

class EffectParametersGuard final : public AAX_IACFEffectParameters {
public:
  explicit EffectParametersGuard(AAX_CEffectParameters* effect) : mEffect(effect) { ++gLiveObjects; }
  ~EffectParametersGuard() override {
    Guarded("parameters", "~EffectParameters", [&] {
      delete mEffect;
      return AAX_SUCCESS;
    });
    --gLiveObjects;
  }
  AAX_CEffectParameters* Effect() const { return mEffect; }

  AAX_Result Initialize(AAX_IController* controller) override {
    return Guarded("parameters", "Initialize", [&] { return mEffect->Initialize(controller); });
  }
  AAX_Result Uninitialize() override {
    return Guarded("parameters", "Uninitialize", [&] { return mEffect->Uninitialize(); });
  }
  AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override {
    return Guarded("parameters", "NotificationReceived",
                   [&] { return mEffect->NotificationReceived(type, data, size); });
  }
  AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) override {
    return Guarded("parameters", "UpdateParameterNormalizedValue",
                   [&] { return mEffect->UpdateParameterNormalizedValue(id, value, source); });
  }
  AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) override {
    return Guarded("parameters", "SetParameterNormalizedValue",
                   [&] { return mEffect->SetParameterNormalizedValue(id, value); });
  }
  AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) override {
    return Guarded("parameters", "GetParameterNormalizedValue",
                   [&] { return mEffect->GetParameterNormalizedValue(id, value); });
  }
  AAX_Result GetParameterValueString(AAX_CParamID id, char* text, int32_t capacity) override {
    return Guarded("parameters", "GetParameterValueString", [&] {
      if (!text || capacity <= 0)
        return AAX_ERROR_NULL_OBJECT;
      std::string value;
      AAX_Result result = mEffect->GetParameterValueString(id, &value, capacity - 1);
      const std::size_t length = std::min(value.size(), static_cast<std::size_t>(capacity - 1));
      std::memcpy(text, value.data(), length);
      text[length] = '\0';
      return result;
    });
  }
  AAX_Result GetNumberOfParameters(int32_t* count) override {
    return Guarded("parameters", "GetNumberOfParameters", [&] { return mEffect->GetNumberOfParameters(count); });
  }
  AAX_Result GetNumberOfChanges(int32_t* count) override {
    return Guarded("parameters", "GetNumberOfChanges", [&] { return mEffect->GetNumberOfChanges(count); });
  }
  AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) override {
    return Guarded("parameters", "ResetFieldData", [&] { return mEffect->ResetFieldData(field, data, size); });
  }
  AAX_Result GenerateCoefficients() override {
    return Guarded("parameters", "GenerateCoefficients", [&] { return mEffect->GenerateCoefficients(); });
  }
  AAX_Result GetNumberOfChunks(int32_t* count) override {
    return Guarded("parameters", "GetNumberOfChunks", [&] { return mEffect->GetNumberOfChunks(count); });
  }
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) override {
    return Guarded("parameters", "GetChunkIDFromIndex", [&] { return mEffect->GetChunkIDFromIndex(index, chunkID); });
  }
  AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) override {
    return Guarded("parameters", "GetChunkSize", [&] { return mEffect->GetChunkSize(chunkID, size); });
  }
  AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) override {
    return Guarded("parameters", "GetChunk", [&] { return mEffect->GetChunk(chunkID, chunk); });
  }
  AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override {
    return Guarded("parameters", "SetChunk", [&] { return mEffect->SetChunk(chunkID, chunk); });
  }
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) override {
    return Guarded("parameters", "CompareActiveChunk", [&] { return mEffect->CompareActiveChunk(chunk, isEqual); });
  }

private:
  AAX_CEffectParameters* mEffect;
};

class EffectGUIGuard final : public AAX_IACFEffectGUI {
public:
  explicit EffectGUIGuard(AAX_CEffectGUI* gui) : mGUI(gui) { ++gLiveObjects; }
  ~EffectGUIGuard() override {
    Guarded("gui", "~EffectGUI", [&] {
      delete mGUI;
      return AAX_SUCCESS;
    });
    --gLiveObjects;
  }
  AAX_Result Initialize(AAX_IACFEffectParameters* effectParameters) override {
    return Guarded("gui", "Initialize", [&] {
      // Only objects of this module are accepted: the host's own would not be ours to unwrap.
      auto* guard = dynamic_cast<EffectParametersGuard*>(effectParameters);
      return mGUI->Initialize(guard ? guard->Effect() : nullptr);
    });
  }
  AAX_Result Uninitialize() override {
    return Guarded("gui", "Uninitialize", [&] { return mGUI->Uninitialize(); });
  }
  AAX_Result SetViewContainer(AAX_IViewContainer* container) override {
    return Guarded("gui", "SetViewContainer", [&] { return mGUI->SetViewContainer(container); });
  }
  AAX_Result GetViewSize(AAX_Point* size) override {
    return Guarded("gui", "GetViewSize", [&] { return mGUI->GetViewSize(size); });
  }
  AAX_Result TimerWakeup() override {
    return Guarded("gui", "TimerWakeup", [&] { return mGUI->TimerWakeup(); });
  }

private:
  AAX_CEffectGUI* mGUI;
};

} // namespace

AAX_Result AAX_CreateFromProc(void* proc, AAX_CProcPtrID procID, void** object) {
  if (!object)
    return AAX_ERROR_NULL_OBJECT;
  *object = nullptr;
  if (!proc)
    return AAX_ERROR_NULL_OBJECT;
  return Guarded("description", "ACFGetClassFactory", [&] {
    if (procID == kAAX_ProcPtrID_Create_EffectParameters) {
      AAX_CEffectParameters* effect = reinterpret_cast<AAX_CreateEffectParametersProc>(proc)();
      if (!effect)
        return AAX_ERROR_NULL_OBJECT;
      try {
        *object = static_cast<AAX_IACFEffectParameters*>(new EffectParametersGuard(effect));
      } catch (...) {
        delete effect;
        throw;
      }
      return AAX_SUCCESS;
    }
    if (procID == kAAX_ProcPtrID_Create_EffectGUI) {
      AAX_CEffectGUI* gui = reinterpret_cast<AAX_CreateEffectGUIProc>(proc)();
      if (!gui)
        return AAX_ERROR_NULL_OBJECT;
      try {
        *object = static_cast<AAX_IACFEffectGUI*>(new EffectGUIGuard(gui));
      } catch (...) {
        delete gui;
        throw;
      }
      return AAX_SUCCESS;
    }
    return AAX_ERROR_NULL_OBJECT;
  });
}

int32_t AAX_LiveObjectCount() { return gLiveObjects.load(); }

void AAX_CHostServices::Set(AAX_IHostServices* services) { gHostServices.store(services); }

AAX_IHostServices* AAX_CHostServices::Get() { return gHostServices.load(); }

void AAX_CHostServices::HandleAssertFailure(const char* file, int32_t line, const char* note, int32_t flags) {
  if (AAX_IHostServices* services = Get())
    services->HandleAssertFailure(file, line, note, flags);
}
