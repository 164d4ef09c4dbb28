#pragma once

#include "basictools/CException.h"
#include "basictools/math/mapping/PotardMappingUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace Norvane::MappingTools::Test {

// The shared table mapping {1, 2, 4} that alternative 16 points to.
inline const TablePotardMapping& Table124() {
  static const TablePotardMapping table({1.f, 2.f, 4.f});
  return table;
}

struct NamedMapping {
  std::string name;
  ParamMapping mapping;
};

// One mapping of every class, with representative parameters, in alternative order (the table
// last).
inline std::vector<NamedMapping> EveryMappingClass() {
  using namespace PotardMappingUtils;
  return {
      {"Linear", CreateMapping(kMappingLinear, 0.f)},
      {"Reverse", CreateMapping(kMappingReverse, 0.f)},
      {"X(2)", CreateMapping(kMappingX, 2.f)},
      {"InvX(3)", CreateMapping(kMappingInvX, 3.f)},
      {"Exp(3)", CreateMapping(kMappingExp, 3.f)},
      {"BipolarExp(3)", CreateMapping(kMappingBipolarExp, 3.f)},
      {"BipolarX(3)", CreateMapping(kMappingBipolarX, 3.f)},
      {"BipolarVariableCenterInvPow(2,0.3)", CreateMapping(kMappingBipolarVariableCenterInvPow, 2.f, 0.3f)},
      {"EnveloppeTime", CreateMapping(kMappingEnveloppeTime, 0.f)},
      {"MixerTime", CreateMapping(kMappingMixerTime, 0.f)},
      {"VuMeter", CreateMapping(kMappingVuMeter, 0.f)},
      {"Harmonic(4)", CreateMapping(kMappingHarmonic, 4.f)},
      {"PiecewiseLinear(0.3)", CreateMapping(kMappingPiecewiseLinear, 0.3f)},
      {"Inverse(1,10)", CreateMapping(kMappingInverse, 1.f, 10.f)},
      {"StToFreq(440,13)", CreateMapping(kMappingStToFreq, 440.f, 13.f)},
      {"Table{1,2,4}", ParamMapping::FromCustom(Table124())},
  };
}

// Absolute tolerance for fractions, relative for plain values.
inline ::testing::AssertionResult Close(float actual, float expected, float tolerance, bool relative) {
  const float allowed = relative ? tolerance * std::fabs(expected) : tolerance;
  if (std::fabs(actual - expected) <= allowed)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " differs from " << expected << " by more than " << allowed;
}

// Runs `action` and checks that it throws E whose text begins with `text`.
template <class E>
::testing::AssertionResult ThrowsWithText(const std::function<void()>& action, const std::string& text) {
  try {
    action();
  } catch (const E& e) {
    const std::string what = e.what();
    if (what.rfind(text, 0) == 0)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "threw \"" << what << "\", expected it to begin with \"" << text << "\"";
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "threw another exception: " << e.what();
  }
  return ::testing::AssertionFailure() << "did not throw";
}

// A CException carries exactly `text`, followed by the source place in parentheses.
inline ::testing::AssertionResult ThrowsCException(const std::function<void()>& action, const std::string& text) {
  return ThrowsWithText<CException>(action, text + "(");
}

} // namespace Norvane::MappingTools::Test
