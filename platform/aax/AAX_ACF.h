#pragma once

// The module's binary interface to its host (see README.md beside this file): the exported C
// entry points and the two object interfaces that a host holds. Every call through them stops
// exceptions at the module boundary and answers AAX_ERROR_UNKNOWN_EXCEPTION instead.

#include "platform/aax/AAX.h"

class AAX_ICollection;
class AAX_IController;
class AAX_IHostServices;
class AAX_IViewContainer;
class AAX_CEffectParameters;
class AAX_CEffectGUI;

// One instance's parameters object as the host holds it.
class AAX_IACFEffectParameters {
public:
  virtual ~AAX_IACFEffectParameters() = default;
  virtual AAX_Result Initialize(AAX_IController* controller) = 0;
  virtual AAX_Result Uninitialize() = 0;
  virtual AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) = 0;
  virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) = 0;
  virtual AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) = 0;
  virtual AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) = 0;
  // Writes at most capacity bytes, terminator included.
  virtual AAX_Result GetParameterValueString(AAX_CParamID id, char* text, int32_t capacity) = 0;
  virtual AAX_Result GetNumberOfParameters(int32_t* count) = 0;
  virtual AAX_Result GetNumberOfChanges(int32_t* count) = 0;
  virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) = 0;
  virtual AAX_Result GenerateCoefficients() = 0;
  virtual AAX_Result GetNumberOfChunks(int32_t* count) = 0;
  virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) = 0;
  virtual AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) = 0;
  virtual AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) = 0;
  virtual AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) = 0;
  virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) = 0;
};

// One instance's GUI object as the host holds it.
class AAX_IACFEffectGUI {
public:
  virtual ~AAX_IACFEffectGUI() = default;
  // The parameters object of the same instance, as ACFGetClassFactory gave it.
  virtual AAX_Result Initialize(AAX_IACFEffectParameters* effectParameters) = 0;
  virtual AAX_Result Uninitialize() = 0;
  virtual AAX_Result SetViewContainer(AAX_IViewContainer* container) = 0;
  virtual AAX_Result GetViewSize(AAX_Point* size) = 0;
  virtual AAX_Result TimerWakeup() = 0;
};

using AAX_CreateEffectParametersProc = AAX_CEffectParameters* (*)();
using AAX_CreateEffectGUIProc = AAX_CEffectGUI* (*)();

// Runs a creator that the description registered and wraps what it made; *object receives an
// AAX_IACFEffectParameters* (procID 0) or an AAX_IACFEffectGUI* (procID 1), which the host
// deletes. Exceptions are stopped here.
AAX_Result AAX_CreateFromProc(void* proc, AAX_CProcPtrID procID, void** object);
// Objects made by AAX_CreateFromProc and not yet deleted.
int32_t AAX_LiveObjectCount();

// Exported names, with C linkage.
extern "C" {
using ACFStartupProc = AAX_Result (*)(AAX_IHostServices* hostServices);
using ACFShutdownProc = AAX_Result (*)();
using ACFRegisterPluginProc = AAX_Result (*)(AAX_ICollection* collection);
using ACFRegisterComponentProc = AAX_Result (*)(AAX_ICollection* collection, uint32_t index);
using ACFGetClassFactoryProc = AAX_Result (*)(void* proc, AAX_CProcPtrID procID, void** object);
using ACFCanUnloadNowProc = AAX_Result (*)();
using ACFGetSDKVersionProc = AAX_Result (*)(uint64_t* version);
}

// Version of this binary interface, as ACFGetSDKVersion reports it.
constexpr uint64_t kAAX_LayerVersion = 0x0001000000000000ull;
// ACFCanUnloadNow's answer while objects are alive.
constexpr AAX_Result kAAX_ObjectsAlive = 1;
