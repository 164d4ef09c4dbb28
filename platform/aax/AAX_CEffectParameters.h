#pragma once

#include "platform/aax/AAX.h"
#include "platform/aax/AAX_CChunkDataParser.h"
#include "platform/aax/AAX_CPacketDispatcher.h"
#include "platform/aax/AAX_CParameterManager.h"

#include <string>

class AAX_IController;

// Base of an effect's parameters object: the parameter manager, the packet dispatcher, the
// host controller, the controls-state chunk 'elck' and the count of plug-in changes. The host
// reaches it only through the module's guard (AAX_ACF.h), which stops every exception.
class AAX_CEffectParameters {
public:
  static constexpr AAX_CTypeID kControlsChunkID = AAX_FourCC("elck");
  static constexpr const char* kControlsChunkName = "Complete Controls State";

  AAX_CEffectParameters();
  virtual ~AAX_CEffectParameters();
  AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
  AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;

  // Binds the controller, then calls EffectInit.
  virtual AAX_Result Initialize(AAX_IController* controller);
  virtual AAX_Result Uninitialize();
  virtual AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size);
  // The host's confirmed value: takes it, marks its packet dirty and counts a change.
  virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID identifier, double value, AAX_EUpdateSource source);
  // A request: goes through the host's automation, which answers with the update above.
  virtual AAX_Result SetParameterNormalizedValue(AAX_CParamID identifier, double value);
  virtual AAX_Result GetParameterNormalizedValue(AAX_CParamID identifier, double* value) const;
  virtual AAX_Result GetParameterValueString(AAX_CParamID identifier, std::string* text, int32_t maxChars) const;
  virtual AAX_Result TouchParameter(AAX_CParamID identifier);
  virtual AAX_Result ReleaseParameter(AAX_CParamID identifier);
  virtual AAX_Result GetNumberOfParameters(int32_t* count) const;
  virtual AAX_Result GetNumberOfChanges(int32_t* count) const;
  virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size);
  // Posts the dirty packets.
  virtual AAX_Result GenerateCoefficients();
  virtual AAX_Result GetNumberOfChunks(int32_t* count);
  virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID);
  virtual AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size);
  virtual AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk);
  virtual AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk);
  virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual);
  virtual AAX_Result EffectInit();

  AAX_IController* Controller() const { return mController; }
  const AAX_CParameterManager& Parameters() const { return mParameterManager; }

protected:
  // Fills the parser from the current parameter values.
  void BuildChunkData();

  AAX_CParameterManager mParameterManager;
  AAX_CPacketDispatcher mPacketDispatcher;
  AAX_CChunkDataParser mChunkParser;
  int32_t mNumPlugInChanges = 0;
  // Data size of the controls chunk at the last GetChunkSize; GetChunk checks it.
  int32_t mChunkSize = 0;
  AAX_IController* mController = nullptr;
};
