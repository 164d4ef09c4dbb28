#include "wrapperlib/src/Params/ParamValueText.h"

#include "basictools/ParamValue.h"
#include "basictools/math/mapping/ParamMappingInfo.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace Norvane::WrapperLib {

namespace {

constexpr float kPowersOfTen[kMaxValueDecimals + 1] = {1.f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};

int32_t ResolveDecimals(float value, int32_t precision) {
  return precision < 0 ? GetAutomaticDecimals(value) : std::min(precision, kMaxValueDecimals);
}

} // namespace

int32_t GetAutomaticDecimals(float value) {
  const float magnitude = std::fabs(value);
  if (!(magnitude >= 0.0005f)) // not a number takes the first row
    return 2;
  if (magnitude < 1.f)
    return 3;
  if (magnitude < 10.f)
    return 2;
  if (magnitude < 100.f)
    return 1;
  return 0;
}

std::string FormatParamValue(float value, int32_t precision) {
  const int32_t decimals = ResolveDecimals(value, precision);
  const float scale = kPowersOfTen[decimals];
  const float scaled = value * scale;
  // So large a value has no fraction left to round.
  float rounded = std::isfinite(scaled) || !std::isfinite(value) ? std::round(scaled) / scale : value;
  if (std::fabs(rounded) < 1.1920929e-7f)
    rounded = 0.f;
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof(text), static_cast<double>(rounded), std::chars_format::fixed, decimals);
  if (error != std::errc{})
    return {};
  return std::string(text, end);
}

std::string FormatValue(const MappingTools::ParamMappingInfo& mapping, float value, int32_t mode) {
  if (mode == FormatWithFinetunePrecision)
    return FormatParamValue(value, mapping.GetFinePrecision());
  if (mode != FormatAdaptive)
    return FormatParamValue(value, mapping.GetPrecision());
  const int32_t coarse = ResolveDecimals(value, mapping.GetPrecision());
  const int32_t fine = ResolveDecimals(value, mapping.GetFinePrecision());
  if (coarse >= fine)
    return FormatParamValue(value, coarse);
  const std::string text = FormatParamValue(value, fine);
  const size_t extra = static_cast<size_t>(fine - coarse);
  if (text.size() <= extra || text.find_first_not_of('0', text.size() - extra) != std::string::npos)
    return text;
  std::string_view kept(text.data(), text.size() - extra);
  if (kept.ends_with('.'))
    kept.remove_suffix(1);
  return std::string(kept);
}

std::string GetParamValueText(const ParameterDescriptor& descriptor, const ParamValue& value, bool withUnit) {
  std::string suffix;
  if (withUnit && !descriptor.mUnit.empty())
    suffix = " " + descriptor.mUnit;
  const std::vector<std::string>& items = descriptor.GetItemList();
  const float normalized = value.GetFloat();
  if (!items.empty()) {
    const float product = static_cast<float>(items.size()) * normalized;
    // Limited to the items; not a number selects the first.
    size_t index = 0;
    if (product >= static_cast<float>(items.size()))
      index = items.size() - 1;
    else if (product >= 1.f)
      index = static_cast<size_t>(product);
    return items[index] + suffix;
  }
  const float plain = descriptor.mMapping.NormalizedToValue(normalized);
  return FormatParamValue(plain, descriptor.mMapping.GetPrecision()) + suffix;
}

std::string GetParamValueText(const IParamManager& manager, ParamId id, const ParamValue& value, bool withUnit) {
  return GetParamValueText(manager.GetDescriptor(id), value, withUnit);
}

} // namespace Norvane::WrapperLib
