#pragma once

#include "wrapperlib/src/Params/ParamIds.h"

namespace Norvane {
class ParamValue;
}

namespace Norvane::WrapperLib {

class BaseParameter;
struct ParameterDescriptor;

// The controller's parameter access: edits (begin, perform, end) by change source and full
// identifier, and lookups of a parameter object and of its descriptor.
class IParamManager {
public:
  virtual ~IParamManager() = default;

  virtual void BeginEdit(int source, ParamId id) = 0;
  virtual void PerformEdit(int source, ParamId id, const ParamValue& value) = 0;
  virtual void EndEdit(int source, ParamId id) = 0;

  // Null for an unknown identifier.
  virtual BaseParameter* GetParameter(ParamId id) = 0;
  // A fallback descriptor for an unknown identifier.
  virtual const ParameterDescriptor& GetDescriptor(ParamId id) const = 0;
};

} // namespace Norvane::WrapperLib
