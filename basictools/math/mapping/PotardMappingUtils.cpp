#include "basictools/math/mapping/PotardMappingUtils.h"

#include "basictools/CException.h"

#include <array>
#include <cctype>
#include <charconv>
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

} // namespace

ParamMapping CreateMapping(uint32_t type, float a, float b) {
  switch (type) {
  case kMappingNone:
  case kMappingLinear:
    return ParamMapping::Make<LinearPotardMapping>();
  case kMappingX:
    return ParamMapping::Make<PolynomialPotardMapping>(a);
  case kMappingInvX:
    return ParamMapping::Make<InvPolynomialPotardMapping>(a);
  case kMappingExp:
    return ParamMapping::Make<ExponentialPotardMapping>(a);
  case kMappingBipolarExp:
    return ParamMapping::Make<BipolarExpPotardMapping>(a);
  case kMappingBipolarX:
    return ParamMapping::Make<BipolarPolynomialPotardMapping>(a);
  case kMappingBipolarVariableCenterInvPow:
    return ParamMapping::Make<BipolarVariableCenterInvPowPotardMapping>(a, b);
  case kMappingPotA:
    return ParamMapping::Make<ExponentialPotardMapping>(kPotACurve, kPotAScale);
  case kMappingEnveloppeTime:
    return ParamMapping::Make<EnveloppeTimeMapping>();
  case kMappingMixerTime:
    return ParamMapping::Make<MixerTimeMapping>();
  case kMappingVuMeter:
    return ParamMapping::Make<VuMeterMapping>();
  case kMappingHarmonic:
    return ParamMapping::Make<HarmonicMapping>(a);
  case kMappingReverse:
    return ParamMapping::Make<ReversePotardMapping>();
  case kMappingPiecewiseLinear:
    return ParamMapping::Make<PiecewiseLinearPotardMapping>(a);
  case kMappingInverse:
    return ParamMapping::Make<InversePotardMapping>(a, b);
  case kMappingStToFreq:
    return ParamMapping::Make<SemiToneToFreqMapping>(a, b - 1.f);
  default:
    NV_THROW("Potard Mapping not found.");
  }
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
