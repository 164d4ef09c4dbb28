#include "wrapperlib/src/Params/VstParam.h"

#include "wrapperlib/src/Params/HostText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace Norvane::WrapperLib {

namespace {

using Steinberg::Vst::ParamValue;

constexpr std::size_t kHostTextUnits = 128;
// Host texts are read up to this length; item texts are far shorter.
constexpr std::size_t kMaxHostTextRead = 4096;
// The integer form of a list value is read from the first characters only.
constexpr std::size_t kIndexTextLength = 127;

ParamValue ClampNormalized(ParamValue value) { return value >= 0. ? std::min(value, 1.) : 0.; }

// Without the undefined conversion of a double beyond the float range.
float ToFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax)
    return std::numeric_limits<float>::infinity();
  if (value < -kMax)
    return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// The host's unit text: the two time ranges show as their first unit.
std::string HostUnit(const std::string& unit) {
  if (unit.starts_with("s-ms"))
    return "s";
  if (unit.starts_with("ms-s"))
    return "ms";
  return unit;
}

std::string_view SkipLeadingSpace(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\n\v\f\r");
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// A leading number as scanf reads one (blanks, an optional sign, then the number; the rest of
// the text ignored), whatever the process locale.
template <class Number> std::optional<Number> ScanNumber(std::string_view text) {
  text = SkipLeadingSpace(text);
  if (text.starts_with('+'))
    text.remove_prefix(1);
  Number number{};
  const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{})
    return std::nullopt;
  return number;
}

} // namespace

VstParam::VstParam(ParamId id, bool isList, const std::string& displayName, const std::string& unit, float defaultValue,
                   uint32_t vstFlags, const std::vector<std::string>& itemList, int32_t unitId,
                   const MappingTools::ParamMappingInfo& mapping, ParameterNotifier& notifier)
    : Parameter(), BaseParameter(id, displayName, isList, itemList, unit, defaultValue, notifier), mMapping(mapping) {
  info.id = id;
  CopyToHostText(displayName, info.title, kHostTextUnits);
  CopyToHostText(displayName, info.shortTitle, kHostTextUnits);
  CopyToHostText(HostUnit(unit), info.units, kHostTextUnits);
  info.stepCount = std::max<int32_t>(static_cast<int32_t>(itemList.size()) - 1, 0);
  info.defaultNormalizedValue = ClampNormalized(defaultValue);
  info.unitId = unitId;
  info.flags = static_cast<Steinberg::int32>(vstFlags);
  VstParam::setNormalized(defaultValue);
  StoreFloat(static_cast<float>(getNormalized()));
}

bool VstParam::setNormalized(ParamValue value) {
  value = ClampNormalized(value);
  if (value == valueNormalized)
    return false;
  valueNormalized = value;
  changed();
  return true;
}

ParamValue VstParam::toPlain(ParamValue normalized) const {
  if (IsList()) {
    const uint32_t count = GetItemCount();
    if (count == 0)
      return 0.;
    const double product = count * normalized;
    if (!(product >= 1.)) // below 1, negative or not a number
      return 0.;
    return std::min(std::floor(product), static_cast<double>(count - 1));
  }
  return mMapping.NormalizedToValue(ToFloat(normalized));
}

ParamValue VstParam::toNormalized(ParamValue plainValue) const {
  if (IsList()) {
    const int64_t steps = static_cast<int64_t>(GetItemCount()) - 1;
    if (steps <= 0 || std::isnan(plainValue))
      return 0.;
    return std::trunc(plainValue) / static_cast<double>(steps);
  }
  return MappingTools::MappedToNormalized(mMapping, ToFloat(plainValue));
}

void VstParam::toString(ParamValue normalized, Steinberg::Vst::String128 string) const {
  if (!string)
    return;
  std::fill_n(string, kHostTextUnits, Steinberg::Vst::TChar(0));
  const double plain = toPlain(normalized);
  if (IsList()) {
    const std::vector<std::string>& items = GetItemList();
    if (!items.empty())
      CopyToHostText(items[static_cast<size_t>(plain)], string, kHostTextUnits);
    return;
  }
  const double magnitude = std::fabs(plain);
  const int decimals = magnitude >= 100. ? 0 : magnitude >= 10. ? 1 : magnitude >= 1. ? 2 : 3;
  char text[512];
  const auto [end, error] = std::to_chars(text, text + sizeof(text), plain, std::chars_format::fixed, decimals);
  if (error != std::errc{})
    return;
  const size_t length = std::min<size_t>(static_cast<size_t>(end - text), kHostTextUnits - 1);
  std::copy(text, text + length, string);
}

bool VstParam::fromString(const Steinberg::Vst::TChar* string, ParamValue& normalized) const {
  if (!string || string[0] == 0)
    return false;
  const std::optional<std::string> text = HostTextToUtf8(string, kMaxHostTextRead);
  if (!text)
    return false;
  if (!IsList()) {
    const std::optional<double> number = ScanNumber<double>(*text);
    if (!number)
      return false;
    normalized = toNormalized(*number);
    return true;
  }
  const std::vector<std::string>& items = GetItemList();
  const int64_t stepCount = info.stepCount;
  for (int64_t item = 0; item <= stepCount && item < static_cast<int64_t>(items.size()); ++item) {
    if (*text == items[static_cast<size_t>(item)]) {
      normalized = toNormalized(static_cast<double>(item));
      return true;
    }
  }
  const std::optional<int64_t> index = ScanNumber<int64_t>(std::string_view(*text).substr(0, kIndexTextLength));
  if (!index || *index > stepCount)
    return false;
  normalized = toNormalized(static_cast<double>(*index));
  return true;
}

void VstParam::SetName(const std::string& name) {
  BaseParameter::SetName(name.empty() ? std::string("Undefined") : name);
  CopyToHostText(GetName(), info.title, kHostTextUnits);
  CopyToHostText(GetName(), info.shortTitle, kHostTextUnits);
}

void VstParam::ApplyValue(const Norvane::ParamValue& value, int source) {
  const bool isFloat = value.IsFloat();
  const float number = value.GetFloat();
  if (source >= 2)
    setNormalized(number);
  else
    valueNormalized = ClampNormalized(number);
  // The object's own value follows the clamped one, so listeners and the host agree.
  if (isFloat && static_cast<double>(number) != valueNormalized)
    StoreFloat(static_cast<float>(valueNormalized));
}

} // namespace Norvane::WrapperLib
