#include "basictools/math/mapping/PotardMappingUtils.h"

#include "basictools/CException.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace Norvane::MappingTools::PotardMappingUtils {

namespace {

// The fixed constants of the audio-taper curve.
constexpr float kPotACurve = 4.4294891f;
constexpr float kPotAScale = 0.012064393f;

struct NamedType {
  std::string_view name;
  uint32_t type;
};

// Names whose tag parameters are never read.
constexpr std::array<NamedType, 4> kFixedNames = {{
    {"PotA", kMappingPotA},
    {"EnveloppeTime", kMappingEnveloppeTime},
    {"MixerTime", kMappingMixerTime},
    {"VuMeter", kMappingVuMeter},
}};

constexpr std::array<NamedType, 12> kParametricNames = {{
    {"linear", kMappingLinear},
    {"reverse", kMappingReverse},
    {"X", kMappingX},
    {"InvX", kMappingInvX},
    {"Exp", kMappingExp},
    {"BipolarExp", kMappingBipolarExp},
    {"BipolarX", kMappingBipolarX},
    {"BipolarVariableCenterInvPow", kMappingBipolarVariableCenterInvPow},
    {"Harmonic", kMappingHarmonic},
    {"PiecewiseLinear", kMappingPiecewiseLinear},
    {"Inverse", kMappingInverse},
    {"StToFreq", kMappingStToFreq},
}};

[[noreturn]] void ThrowMalformedTag(const std::string& tag) {
  NV_THROW("Not well formed mapping tag " + tag +
           " - Expected: Type(Order,Center), where order is a float and type can be X,InvX,Exp,BipolarExp,BipolarX");
}

// A number at the start of the text after leading blanks, trailing characters ignored; the
// same in every locale. Throws for no number or one out of range.
float ParseTagNumber(std::string_view text, const std::string& tag) {
  size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
    ++start;
  if (start < text.size() && text[start] == '+')
    ++start;
  float value = 0.f;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  if (error != std::errc())
    ThrowMalformedTag(tag);
  return value;
}

// The scale of an exponential curve is 1 / (e^a - 1); where that is not finite the curve is the
// straight line it tends to.
bool HasFiniteExpScale(float curve) { return curve == curve && std::exp(curve) - 1.f != 0.f; }

} // namespace

ParamMapping& CreateMapping(ParamMapping& destination, uint32_t type, float a, float b) {
  // Every branch builds the complete mapping before the assignment, so a throw leaves the
  // destination as it was.
  switch (type) {
  case kMappingNone:
  case kMappingLinear:
    destination = ParamMapping::Make<LinearPotardMapping>();
    break;
  case kMappingX:
    destination = ParamMapping::Make<PolynomialPotardMapping>(a);
    break;
  case kMappingInvX:
    destination = ParamMapping::Make<InvPolynomialPotardMapping>(a);
    break;
  case kMappingExp:
    if (HasFiniteExpScale(a))
      destination = ParamMapping::Make<ExponentialPotardMapping>(a);
    else
      destination = ParamMapping::Make<LinearPotardMapping>();
    break;
  case kMappingBipolarExp:
    if (HasFiniteExpScale(a))
      destination = ParamMapping::Make<BipolarExpPotardMapping>(a);
    else
      destination = ParamMapping::Make<LinearPotardMapping>();
    break;
  case kMappingBipolarX:
    destination = ParamMapping::Make<BipolarPolynomialPotardMapping>(a);
    break;
  case kMappingBipolarVariableCenterInvPow:
    destination = ParamMapping::Make<BipolarVariableCenterInvPowPotardMapping>(a, b);
    break;
  case kMappingPotA:
    destination = ParamMapping::Make<ExponentialPotardMapping>(kPotACurve, kPotAScale);
    break;
  case kMappingEnveloppeTime:
    destination = ParamMapping::Make<EnveloppeTimeMapping>();
    break;
  case kMappingMixerTime:
    destination = ParamMapping::Make<MixerTimeMapping>();
    break;
  case kMappingVuMeter:
    destination = ParamMapping::Make<VuMeterMapping>();
    break;
  case kMappingHarmonic:
    destination = ParamMapping::Make<HarmonicMapping>(a);
    break;
  case kMappingReverse:
    destination = ParamMapping::Make<ReversePotardMapping>();
    break;
  case kMappingPiecewiseLinear:
    destination = ParamMapping::Make<PiecewiseLinearPotardMapping>(a);
    break;
  case kMappingInverse:
    destination = ParamMapping::Make<InversePotardMapping>(a, b); // validates the range first
    break;
  case kMappingStToFreq:
    destination = ParamMapping::Make<SemiToneToFreqMapping>(a, b - 1.f);
    break;
  default:
    NV_THROW("Potard Mapping not found.");
  }
  return destination;
}

ParamMapping CreateMapping(uint32_t type, float a, float b) {
  ParamMapping mapping;
  CreateMapping(mapping, type, a, b);
  return mapping;
}

std::string GetTagName(const std::string& tag) {
  const size_t open = tag.rfind('(');
  return open == std::string::npos ? tag : tag.substr(0, open);
}

std::pair<float, float> GetTagParameters(const std::string& tag) {
  const size_t open = tag.rfind('(');
  if (open == std::string::npos)
    return {1.f, 0.5f};
  std::string_view text(tag);
  text.remove_prefix(open + 1);
  if (!text.empty())
    text.remove_suffix(1); // the closing parenthesis
  const size_t comma = text.rfind(',');
  if (comma == std::string_view::npos)
    return {ParseTagNumber(text, tag), 0.5f};
  return {ParseTagNumber(text.substr(0, comma), tag), ParseTagNumber(text.substr(comma + 1), tag)};
}

ParamMapping GetMappingFromName(const std::string& tag) {
  const std::string name = GetTagName(tag);
  for (const NamedType& entry : kFixedNames) {
    if (name == entry.name)
      return CreateMapping(entry.type, 0.f, 0.f);
  }
  const auto [order, center] = GetTagParameters(tag);
  for (const NamedType& entry : kParametricNames) {
    if (name == entry.name)
      return CreateMapping(entry.type, order, center);
  }
  NV_THROW("Potard Mapping not found " + tag);
}

} // namespace Norvane::MappingTools::PotardMappingUtils
