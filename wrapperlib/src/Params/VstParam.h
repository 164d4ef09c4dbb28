#pragma once

#include "basictools/math/mapping/ParamMappingInfo.h"
#include "wrapperlib/src/Params/BaseParameter.h"

#include <public.sdk/source/vst/vstparameters.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// A parameter the host sees: the SDK's parameter (slot 0's go into the host's container) and our
// BaseParameter in one object, with its own copy of the descriptor's value mapping.
// Reference-counted by the SDK: create with new, free with release() (or Steinberg::owned).
class VstParam : public Steinberg::Vst::Parameter, public BaseParameter {
public:
  VstParam(ParamId id, bool isList, const std::string& displayName, const std::string& unit, float defaultValue,
           uint32_t vstFlags, const std::vector<std::string>& itemList, int32_t unitId,
           const MappingTools::ParamMappingInfo& mapping, ParameterNotifier& notifier);
  VstParam(ParamId, bool, const std::string&, const std::string&, float, uint32_t, std::vector<std::string>&&, int32_t,
           const MappingTools::ParamMappingInfo&, ParameterNotifier&) = delete;

  // Clamped to 0..1 (not a number gives 0); true, with a change notice to the dependents, when
  // the value differs from the stored one.
  bool setNormalized(Steinberg::Vst::ParamValue value) override;
  void toString(Steinberg::Vst::ParamValue valueNormalized, Steinberg::Vst::String128 string) const override;
  bool fromString(const Steinberg::Vst::TChar* string, Steinberg::Vst::ParamValue& valueNormalized) const override;
  Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue valueNormalized) const override;
  Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainValue) const override;

  // An empty name becomes "Undefined"; the host's title follows.
  void SetName(const std::string& name) override;
  // Sources 2 and up go through setNormalized; 0 and 1 store the value without a change notice.
  // Either way the stored value is clamped to 0..1.
  void ApplyValue(const ParamValue& value, int source) override;

  const MappingTools::ParamMappingInfo& GetMapping() const { return mMapping; }

  OBJ_METHODS(VstParam, Steinberg::Vst::Parameter)

private:
  MappingTools::ParamMappingInfo mMapping;
};

} // namespace Norvane::WrapperLib
