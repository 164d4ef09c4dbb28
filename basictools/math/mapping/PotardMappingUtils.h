#pragma once

// Value mappings between a parameter's normalised position and its shaped value.

#include "basictools/math/mapping/CurveInterpolate.h"
#include "basictools/math/mapping/IPotardMapping.h"
#include "basictools/math/mapping/ParamMapping.h"
#include "basictools/math/mapping/ParamMappingInfo.h"
#include "basictools/math/mapping/TablePotardMapping.h"

#include <string>
#include <utility>

namespace Norvane::MappingTools::PotardMappingUtils {

// Mapping types, shared by the plug-in's parameters and the DSP modules' parameters.
enum MappingType : uint32_t {
  kMappingNone = 0,
  kMappingLinear = 1,
  kMappingX = 2,
  kMappingInvX = 3,
  kMappingExp = 4,
  kMappingBipolarExp = 5,
  kMappingBipolarX = 6,
  kMappingBipolarVariableCenterInvPow = 7,
  kMappingPotA = 8,
  kMappingEnveloppeTime = 9,
  kMappingMixerTime = 10,
  kMappingVuMeter = 11,
  kMappingHarmonic = 12,
  kMappingReverse = 13,
  kMappingPiecewiseLinear = 14,
  kMappingInverse = 15,
  kMappingStToFreq = 16,
};

// The mapping of a mapping type built from its parameters. Throws CException for a type above
// 16 and for an invalid Inverse range.
ParamMapping CreateMapping(uint32_t type, float a, float b = 0.5f);

// The same mapping written over `destination` (the entry point of module parameters and module
// constructors). Allocates nothing. On a throw the destination keeps its previous mapping.
// An Exp or BipolarExp curve whose scale 1 / (e^a - 1) would not be finite (a = 0, or too close
// to 0 for single precision, or not a number) is stored as its limit, the linear mapping.
ParamMapping& CreateMapping(ParamMapping& destination, uint32_t type, float a, float b = 0.5f);

// The mapping of a tag such as "BipolarExp(3,0.5)". Throws CException for an unknown name or
// unreadable parameters.
ParamMapping GetMappingFromName(const std::string& tag);

// The text before the tag's last "(" (the whole tag without one).
std::string GetTagName(const std::string& tag);

// (order, center) from the tag's parentheses; (1, 0.5) without them. Throws CException.
std::pair<float, float> GetTagParameters(const std::string& tag);

} // namespace Norvane::MappingTools::PotardMappingUtils
