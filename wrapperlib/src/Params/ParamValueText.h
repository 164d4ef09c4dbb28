#pragma once

#include "wrapperlib/src/Params/ParamIds.h"

#include <cstdint>
#include <string>

namespace Norvane {
class ParamValue;
namespace MappingTools {
class ParamMappingInfo;
}
} // namespace Norvane

namespace Norvane::WrapperLib {

class IParamManager;
struct ParameterDescriptor;

// Most decimals a value text shows; larger precisions (from the description file) are cut to it.
inline constexpr int32_t kMaxValueDecimals = 9;

// Decimals chosen from the magnitude when a precision is negative.
int32_t GetAutomaticDecimals(float value);

// The value with `precision` decimals (negative: chosen from the magnitude), halves rounded away
// from zero, never "-0". Independent of the process locale.
std::string FormatParamValue(float value, int32_t precision);

enum FormatMode : int32_t {
  FormatWithPrecision = 0,
  FormatWithFinetunePrecision = 1,
  // The coarse precision, plus the fine digits when they are not all zero.
  FormatAdaptive = 2,
};
// A plain value as a slider shows it; a mode other than these three uses the coarse precision.
std::string FormatValue(const MappingTools::ParamMappingInfo& mapping, float value, int32_t mode);

// The text of a normalised value for the controller keyboards' screens: the item text of a list
// parameter, else the formatted plain value; " " + unit appended when asked and not empty.
std::string GetParamValueText(const ParameterDescriptor& descriptor, const ParamValue& value, bool withUnit);
std::string GetParamValueText(const IParamManager& manager, ParamId id, const ParamValue& value, bool withUnit);

} // namespace Norvane::WrapperLib
