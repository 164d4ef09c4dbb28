#pragma once

#include "wrapperlib/src/Params/ParamIds.h"

#include <cstdint>
#include <string>

namespace Norvane {
class ParamValue;
}

namespace Norvane::WrapperLib {

// Read access to a parameter object; callers hold parameters through it.
class ParamInterface {
public:
  virtual ~ParamInterface() = default;
  virtual const ParamValue& GetValue() const = 0;
  virtual const std::string& GetName() const = 0;
  virtual ParamId GetId() const = 0;
  virtual float GetDefaultValue() const = 0;
  virtual bool IsList() const = 0;
  virtual uint32_t GetItemCount() const = 0;
};

} // namespace Norvane::WrapperLib
