#include "platform/aax/AAX_CEffectParameters.h"

#include "platform/aax/AAX_IController.h"

#include <cstring>

AAX_CEffectParameters::AAX_CEffectParameters() = default;
AAX_CEffectParameters::~AAX_CEffectParameters() = default;

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller) {
  mController = controller;
  mPacketDispatcher.Initialize(controller, &mParameterManager);
  return EffectInit();
}

AAX_Result AAX_CEffectParameters::Uninitialize() {
  mPacketDispatcher.Initialize(nullptr, &mParameterManager);
  mController = nullptr;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::NotificationReceived(AAX_CTypeID, const void*, uint32_t) { return AAX_SUCCESS; }

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(AAX_CParamID identifier, double value,
                                                                 AAX_EUpdateSource) {
  AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  const double previous = parameter->GetNormalizedValue();
  parameter->UpdateNormalizedValue(value);
  const AAX_Result result = mPacketDispatcher.SetDirty(identifier);
  if (value != previous)
    ++mNumPlugInChanges;
  return result;
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID identifier, double value) {
  if (!mParameterManager.GetParameterByID(identifier))
    return AAX_ERROR_INVALID_PARAMETER_ID;
  if (mController)
    return mController->PostSetValueRequest(identifier, value);
  return UpdateParameterNormalizedValue(identifier, value, AAX_eUpdateSource_Unspecified);
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(AAX_CParamID identifier, double* value) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!value)
    return AAX_ERROR_NULL_OBJECT;
  *value = parameter->GetNormalizedValue();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterValueString(AAX_CParamID identifier, std::string* text,
                                                          int32_t maxChars) const {
  const AAX_IParameter* parameter = mParameterManager.GetParameterByID(identifier);
  if (!parameter)
    return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!text)
    return AAX_ERROR_NULL_OBJECT;
  parameter->GetValueString(maxChars, text);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::TouchParameter(AAX_CParamID identifier) {
  if (!mParameterManager.GetParameterByID(identifier))
    return AAX_ERROR_INVALID_PARAMETER_ID;
  return mController ? mController->PostTouchRequest(identifier) : AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(AAX_CParamID identifier) {
  if (!mParameterManager.GetParameterByID(identifier))
    return AAX_ERROR_INVALID_PARAMETER_ID;
  return mController ? mController->PostReleaseRequest(identifier) : AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(int32_t* count) const {
  if (!count)
    return AAX_ERROR_NULL_OBJECT;
  *count = mParameterManager.NumParameters();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChanges(int32_t* count) const {
  if (!count)
    return AAX_ERROR_NULL_OBJECT;
  *count = mNumPlugInChanges;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex, void* data, uint32_t size) {
  if (data && size > 0)
    std::memset(data, 0, size);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GenerateCoefficients() { return mPacketDispatcher.Dispatch(); }

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) {
  if (!count)
    return AAX_ERROR_NULL_OBJECT;
  *count = 1;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) {
  if (!chunkID)
    return AAX_ERROR_NULL_OBJECT;
  if (index != 0) {
    *chunkID = 0;
    return AAX_ERROR_INVALID_CHUNK_INDEX;
  }
  *chunkID = kControlsChunkID;
  return AAX_SUCCESS;
}

void AAX_CEffectParameters::BuildChunkData() {
  mChunkParser.Clear();
  for (int32_t i = 0; i < mParameterManager.NumParameters(); ++i) {
    const AAX_IParameter* parameter = mParameterManager.GetParameter(i);
    mChunkParser.AddDouble(parameter->Identifier(), parameter->GetNormalizedValue());
  }
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) {
  if (!size)
    return AAX_ERROR_NULL_OBJECT;
  if (chunkID != kControlsChunkID) {
    *size = 0;
    return AAX_ERROR_INVALID_CHUNK_ID;
  }
  BuildChunkData();
  mChunkSize = static_cast<int32_t>(mChunkParser.GetChunkDataSize());
  if (mChunkSize < 0)
    return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  *size = static_cast<uint32_t>(mChunkSize) + kAAX_ChunkHeaderSize;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) {
  if (chunkID != kControlsChunkID)
    return AAX_ERROR_INVALID_CHUNK_ID;
  if (!chunk)
    return AAX_ERROR_NULL_OBJECT;
  // The host sized the record from the last GetChunkSize: anything else would overrun it.
  BuildChunkData();
  if (mChunkSize == 0 || static_cast<int32_t>(mChunkParser.GetChunkDataSize()) != mChunkSize)
    return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  chunk->fVersion = mNumPlugInChanges;
  std::memset(chunk->fName, 0, sizeof chunk->fName);
  std::strncpy(reinterpret_cast<char*>(chunk->fName), kControlsChunkName, sizeof chunk->fName - 1);
  mChunkParser.WriteChunk(chunk);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) {
  if (chunkID != kControlsChunkID)
    return AAX_ERROR_INVALID_CHUNK_ID;
  if (!chunk)
    return AAX_ERROR_NULL_OBJECT;
  if (!mChunkParser.LoadChunk(chunk))
    return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  for (const auto& [identifier, value] : mChunkParser.Entries())
    if (mParameterManager.GetParameterByID(identifier.c_str()))
      SetParameterNormalizedValue(identifier.c_str(), value);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) {
  if (!isEqual)
    return AAX_ERROR_NULL_OBJECT;
  *isEqual = true;
  if (!chunk || chunk->fChunkID != kControlsChunkID)
    return AAX_SUCCESS;
  AAX_CChunkDataParser stored;
  if (!stored.LoadChunk(chunk))
    return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  for (int32_t i = 0; i < mParameterManager.NumParameters(); ++i) {
    const AAX_IParameter* parameter = mParameterManager.GetParameter(i);
    auto value = stored.FindDouble(parameter->Identifier());
    if (value && *value != parameter->GetNormalizedValue())
      *isEqual = false;
  }
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::EffectInit() { return AAX_SUCCESS; }
