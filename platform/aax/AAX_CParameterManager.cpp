#include "platform/aax/AAX_CParameterManager.h"

#include <cstring>

bool AAX_CParameterManager::AddParameter(std::unique_ptr<AAX_IParameter> parameter) {
  if (!parameter || GetParameterByID(parameter->Identifier()))
    return false;
  mParameters.push_back(std::move(parameter));
  return true;
}

int32_t AAX_CParameterManager::GetParameterIndex(AAX_CParamID identifier) const {
  if (!identifier)
    return -1;
  for (std::size_t i = 0; i < mParameters.size(); ++i)
    if (std::strcmp(mParameters[i]->Identifier(), identifier) == 0)
      return static_cast<int32_t>(i);
  return -1;
}

AAX_IParameter* AAX_CParameterManager::GetParameterByID(AAX_CParamID identifier) const {
  return GetParameter(GetParameterIndex(identifier));
}

AAX_IParameter* AAX_CParameterManager::GetParameter(int32_t index) const {
  if (index < 0 || index >= NumParameters())
    return nullptr;
  return mParameters[static_cast<std::size_t>(index)].get();
}
