#pragma once

#include "platform/aax/AAX_IParameter.h"

#include <memory>
#include <vector>

// The parameters of one effect in the order added; identifiers are unique.
class AAX_CParameterManager {
public:
  // Takes ownership; false (and the parameter dropped) when the identifier is already used.
  bool AddParameter(std::unique_ptr<AAX_IParameter> parameter);
  AAX_IParameter* GetParameterByID(AAX_CParamID identifier) const;
  AAX_IParameter* GetParameter(int32_t index) const;
  int32_t GetParameterIndex(AAX_CParamID identifier) const;
  int32_t NumParameters() const { return static_cast<int32_t>(mParameters.size()); }
  void RemoveAllParameters() { mParameters.clear(); }

private:
  std::vector<std::unique_ptr<AAX_IParameter>> mParameters;
};
