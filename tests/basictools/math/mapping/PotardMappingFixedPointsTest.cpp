#include "MappingTestSupport.h"

#include <limits>
#include <stdexcept>

namespace Norvane::MappingTools::Test {
namespace {

using namespace PotardMappingUtils;

enum class Op { Map, Unmap };

struct Check {
  Op op;
  float input;
  float expected;
  float tolerance;
};

struct FixedPointCase {
  const char* name;
  std::function<ParamMapping()> make;
  std::vector<Check> checks;
};

TEST(PotardMappingFixedPoints, HoldForEveryMapping) {
  const std::vector<FixedPointCase> cases = {
      {"Harmonic h=4",
       [] { return CreateMapping(kMappingHarmonic, 4.f); },
       {{Op::Map, 0.f, 0.25f, 1e-7f},
        {Op::Map, 0.5f, 1.f, 0.f},
        {Op::Map, 1.f, 4.f, 1e-6f},
        {Op::Unmap, 1.f, 0.5f, 0.f}}},
      {"StToFreq f0=440 b=13",
       [] { return CreateMapping(kMappingStToFreq, 440.f, 13.f); },
       {{Op::Map, 1.f, 880.f, 1e-3f}, {Op::Unmap, 880.f, 1.f, 1e-6f}, {Op::Map, 0.f, 440.f, 0.f}}},
      {"Table {1,2,4}",
       [] { return ParamMapping::FromCustom(Table124()); },
       {{Op::Map, 0.5f, 2.f, 0.f},
        {Op::Map, 0.75f, 3.f, 0.f},
        {Op::Map, 1.f, 4.f, 0.f},
        {Op::Map, 0.f, 1.f, 0.f},
        {Op::Unmap, 3.f, 0.75f, 0.f},
        {Op::Unmap, 0.5f, 0.f, 0.f},
        {Op::Unmap, 4.f, 1.f, 0.f}}},
      {"EnveloppeTime",
       [] { return CreateMapping(kMappingEnveloppeTime, 0.f); },
       {{Op::Map, 0.5f, 0.037835404f, 0.f},
        {Op::Unmap, 0.037835404f, 0.5f, 1e-7f},
        {Op::Map, 0.f, 0.f, 0.f},
        {Op::Map, 1.f, 1.f, 0.f}}},
      {"MixerTime",
       [] { return CreateMapping(kMappingMixerTime, 0.f); },
       {{Op::Map, 1.f, 1.f, 0.f}, {Op::Map, -0.1f, 0.f, 0.f}, {Op::Map, 0.f, 0.f, 0.f}}},
      {"VuMeter",
       [] { return CreateMapping(kMappingVuMeter, 0.f); },
       {{Op::Unmap, 0.f, 0.f, 1e-7f},
        {Op::Unmap, 1.f, 0.95f, 1e-6f},
        {Op::Unmap, 2.f, 1.f, 0.f},
        {Op::Unmap, 1.f / 3.f, 0.5f, 1e-6f},
        {Op::Map, 1.f, 1.f, 0.f},
        {Op::Map, 0.5f, 0.f, 0.f}}},
      {"Inverse(1,10)",
       [] { return CreateMapping(kMappingInverse, 1.f, 10.f); },
       {{Op::Map, 0.f, 1.f, 1e-6f}, {Op::Map, 1.f, 0.f, 1e-6f}}},
      {"BipolarExp(3)", [] { return CreateMapping(kMappingBipolarExp, 3.f); }, {{Op::Map, 0.5f, 0.5f, 1e-7f}}},
      {"BipolarX(3)", [] { return CreateMapping(kMappingBipolarX, 3.f); }, {{Op::Map, 0.5f, 0.5f, 1e-7f}}},
      {"PotA", [] { return CreateMapping(kMappingPotA, 0.f); }, {{Op::Map, 1.f, 1.f, 2.4e-7f}, {Op::Map, 0.f, 0.f, 0.f}}},
      {"BipolarVariableCenterInvPow(2,0.3)",
       [] { return CreateMapping(kMappingBipolarVariableCenterInvPow, 2.f, 0.3f); },
       {{Op::Map, 0.3f, 0.3f, 1e-7f}, {Op::Map, 0.f, 0.f, 0.f}, {Op::Map, 1.f, 1.f, 1e-7f}}},
  };

  for (const FixedPointCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ParamMapping mapping = c.make();
    for (const Check& check : c.checks) {
      const float result = check.op == Op::Map ? mapping->Map(check.input) : mapping->Unmap(check.input);
      EXPECT_NEAR(result, check.expected, check.tolerance)
          << (check.op == Op::Map ? "Map(" : "Unmap(") << check.input << ")";
    }
  }
}

TEST(PotardMappingFixedPoints, KeptParameters) {
  const ParamMapping stToFreq = CreateMapping(kMappingStToFreq, 440.f, 13.f);
  EXPECT_EQ(stToFreq->GetCurveParameter(), 440.f);
  EXPECT_EQ(stToFreq->GetUpperParameter(), 13.f);
  EXPECT_TRUE(stToFreq->HasPlainOutput());

  const ParamMapping potA = CreateMapping(kMappingPotA, 7.f, 3.f);
  EXPECT_EQ(potA.GetAlternative(), ParamMapping::AlternativeOf<ExponentialPotardMapping>);
  EXPECT_EQ(potA->GetCurveParameter(), 4.4294891f);

  const ParamMapping center = CreateMapping(kMappingBipolarVariableCenterInvPow, 2.f, 0.3f);
  EXPECT_EQ(center->GetCurveParameter(), 2.f);
  EXPECT_EQ(center->GetUpperParameter(), 0.3f);

  const ParamMapping inverse = CreateMapping(kMappingInverse, 1.f, 10.f);
  EXPECT_EQ(inverse->GetCurveParameter(), 1.f);
  EXPECT_EQ(inverse->GetUpperParameter(), 10.f);

  EXPECT_EQ(Table124().GetMinValue(), 1.f);
  EXPECT_EQ(Table124().GetMaxValue(), 4.f);
  EXPECT_TRUE(Table124().HasPlainOutput());
  EXPECT_TRUE(CreateMapping(kMappingHarmonic, 4.f)->HasPlainOutput());
  EXPECT_FALSE(CreateMapping(kMappingExp, 4.f)->HasPlainOutput());
}

TEST(PotardMappingFixedPoints, EveryTypeBuildsItsClass) {
  const std::vector<std::pair<uint32_t, int32_t>> expected = {
      {0, ParamMapping::AlternativeOf<LinearPotardMapping>},
      {1, ParamMapping::AlternativeOf<LinearPotardMapping>},
      {2, ParamMapping::AlternativeOf<PolynomialPotardMapping>},
      {3, ParamMapping::AlternativeOf<InvPolynomialPotardMapping>},
      {4, ParamMapping::AlternativeOf<ExponentialPotardMapping>},
      {5, ParamMapping::AlternativeOf<BipolarExpPotardMapping>},
      {6, ParamMapping::AlternativeOf<BipolarPolynomialPotardMapping>},
      {7, ParamMapping::AlternativeOf<BipolarVariableCenterInvPowPotardMapping>},
      {8, ParamMapping::AlternativeOf<ExponentialPotardMapping>},
      {9, ParamMapping::AlternativeOf<EnveloppeTimeMapping>},
      {10, ParamMapping::AlternativeOf<MixerTimeMapping>},
      {11, ParamMapping::AlternativeOf<VuMeterMapping>},
      {12, ParamMapping::AlternativeOf<HarmonicMapping>},
      {13, ParamMapping::AlternativeOf<ReversePotardMapping>},
      {14, ParamMapping::AlternativeOf<PiecewiseLinearPotardMapping>},
      {15, ParamMapping::AlternativeOf<InversePotardMapping>},
      {16, ParamMapping::AlternativeOf<SemiToneToFreqMapping>},
  };
  for (const auto& [type, alternative] : expected) {
    // Inverse needs a range that does not cross 0.
    const ParamMapping mapping = CreateMapping(type, type == 15 ? 0.1f : 2.f);
    EXPECT_EQ(mapping.GetAlternative(), alternative) << "type " << type;
  }
  EXPECT_EQ(ParamMapping::AlternativeOf<LinearPotardMapping>, 1);
  EXPECT_EQ(ParamMapping::AlternativeOf<SemiToneToFreqMapping>, 15);
}

TEST(PotardMappingErrors, ConstructionErrorsCarryTheirTexts) {
  EXPECT_TRUE(ThrowsCException([] { CreateMapping(17, 1.f); }, "Potard Mapping not found."));
  EXPECT_TRUE(ThrowsCException([] { CreateMapping(1000, 1.f); }, "Potard Mapping not found."));
  EXPECT_TRUE(ThrowsCException([] { InversePotardMapping(-1.f, 1.f); }, "Inverse Mapping range should not cross 0 value"));
  EXPECT_TRUE(ThrowsCException([] { InversePotardMapping(0.f, 1.f); }, "Inverse Mapping range should not cross 0 value"));
  EXPECT_TRUE(ThrowsCException([] { CreateMapping(kMappingInverse, -1.f, 0.f); },
                               "Inverse Mapping range should not cross 0 value"));
  EXPECT_TRUE(ThrowsCException([] { InversePotardMapping(5.f, 2.f); }, "Max value must be bigger than min value"));
  EXPECT_TRUE(ThrowsCException([] { InversePotardMapping(2.f, 2.f); }, "Max value must be bigger than min value"));
  // The default second parameter 0.5 needs a minimum between 0 and 0.5.
  EXPECT_TRUE(ThrowsCException([] { CreateMapping(kMappingInverse, 1.f); }, "Max value must be bigger than min value"));
  EXPECT_NO_THROW(CreateMapping(kMappingInverse, 0.1f));
  EXPECT_NO_THROW(InversePotardMapping(-10.f, -1.f));

  EXPECT_TRUE(ThrowsWithText<std::invalid_argument>([] { TablePotardMapping({}); }, "TablePotardMapping: empty table."));
  EXPECT_TRUE(ThrowsWithText<std::invalid_argument>([] { TablePotardMapping({1.f, 1.f}); },
                                                    "TablePotardMapping: table is not striclty increasing."));
  EXPECT_TRUE(ThrowsWithText<std::invalid_argument>([] { TablePotardMapping({1.f, 3.f, 2.f}); },
                                                    "TablePotardMapping: table is not striclty increasing."));
}

TEST(PotardMappingErrors, RejectsRangesThatWouldGiveNonFiniteValues) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(ThrowsCException([] { InversePotardMapping(nan, 1.f); }, "Inverse Mapping range should not cross 0 value"));
  EXPECT_TRUE(ThrowsCException([] { InversePotardMapping(1.f, inf); },
                               "Inverse Mapping range and its reciprocals must be finite"));
  EXPECT_TRUE(ThrowsCException([] { InversePotardMapping(1e-39f, 1.f); },
                               "Inverse Mapping range and its reciprocals must be finite"));
  EXPECT_TRUE(ThrowsWithText<std::invalid_argument>([] { TablePotardMapping({1.f, nan}); },
                                                    "TablePotardMapping: table entry is not finite."));
  EXPECT_TRUE(ThrowsWithText<std::invalid_argument>([] { TablePotardMapping({1.f, inf}); },
                                                    "TablePotardMapping: table entry is not finite."));
}

TEST(PotardMappingTags, NamesAndParameters) {
  struct TagCase {
    const char* tag;
    int32_t alternative;
    float curve;
    float upper;
  };
  const std::vector<TagCase> cases = {
      {"BipolarExp(3)", ParamMapping::AlternativeOf<BipolarExpPotardMapping>, 3.f, 0.f},
      {"X", ParamMapping::AlternativeOf<PolynomialPotardMapping>, 1.f, 0.f},
      {"linear(2,3)", ParamMapping::AlternativeOf<LinearPotardMapping>, 0.f, 0.f},
      {"linear", ParamMapping::AlternativeOf<LinearPotardMapping>, 0.f, 0.f},
      {"reverse", ParamMapping::AlternativeOf<ReversePotardMapping>, 0.f, 0.f},
      {"PotA(7)", ParamMapping::AlternativeOf<ExponentialPotardMapping>, 4.4294891f, 0.f},
      {"PotA(not read)", ParamMapping::AlternativeOf<ExponentialPotardMapping>, 4.4294891f, 0.f},
      {"EnveloppeTime", ParamMapping::AlternativeOf<EnveloppeTimeMapping>, 0.f, 0.f},
      {"MixerTime", ParamMapping::AlternativeOf<MixerTimeMapping>, 0.f, 0.f},
      {"VuMeter", ParamMapping::AlternativeOf<VuMeterMapping>, 0.f, 0.f},
      {"BipolarVariableCenterInvPow(2,0.3)", ParamMapping::AlternativeOf<BipolarVariableCenterInvPowPotardMapping>, 2.f,
       0.3f},
      {"InvX(2.5)", ParamMapping::AlternativeOf<InvPolynomialPotardMapping>, 2.5f, 0.f},
      {"Exp( -2.5 , 0.7)", ParamMapping::AlternativeOf<ExponentialPotardMapping>, -2.5f, 0.f},
      {"BipolarX(0.5)", ParamMapping::AlternativeOf<BipolarPolynomialPotardMapping>, 0.5f, 0.f},
      {"Harmonic(4)", ParamMapping::AlternativeOf<HarmonicMapping>, 4.f, 0.f},
      {"PiecewiseLinear(0.3)", ParamMapping::AlternativeOf<PiecewiseLinearPotardMapping>, 0.3f, 0.f},
      {"Inverse(1,10)", ParamMapping::AlternativeOf<InversePotardMapping>, 1.f, 10.f},
      {"StToFreq(440,13)", ParamMapping::AlternativeOf<SemiToneToFreqMapping>, 440.f, 13.f},
      {"X(2trailing)", ParamMapping::AlternativeOf<PolynomialPotardMapping>, 2.f, 0.f},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.tag);
    const ParamMapping mapping = GetMappingFromName(c.tag);
    EXPECT_EQ(mapping.GetAlternative(), c.alternative);
    EXPECT_EQ(mapping->GetCurveParameter(), c.curve);
    EXPECT_EQ(mapping->GetUpperParameter(), c.upper);
  }
  EXPECT_NEAR(GetMappingFromName("PotA(7)")->Map(1.f), 1.f, 2.4e-7f);
  EXPECT_NEAR(GetMappingFromName("BipolarVariableCenterInvPow(2,0.3)")->Map(0.3f), 0.3f, 1e-7f);
  EXPECT_EQ(GetMappingFromName("X")->Map(0.3f), 0.3f); // a power of 1 is linear

  EXPECT_EQ(GetTagName("BipolarExp(3,0.5)"), "BipolarExp");
  EXPECT_EQ(GetTagName("Exp"), "Exp");
  EXPECT_EQ(GetTagParameters("BipolarExp(3,0.5)"), std::make_pair(3.f, 0.5f));
  EXPECT_EQ(GetTagParameters("Exp"), std::make_pair(1.f, 0.5f));
  EXPECT_EQ(GetTagParameters("Exp(2)"), std::make_pair(2.f, 0.5f));
}

TEST(PotardMappingTags, ErrorsCarryTheirTexts) {
  const std::string expected =
      " - Expected: Type(Order,Center), where order is a float and type can be X,InvX,Exp,BipolarExp,BipolarX";
  for (const char* tag : {"X(", "X()", "Exp(abc)", "X(2,)", "X(,2)", "X(1e60)"}) {
    SCOPED_TRACE(tag);
    EXPECT_TRUE(ThrowsCException([&] { GetMappingFromName(tag); }, "Not well formed mapping tag " + std::string(tag) + expected));
  }
  // Names are compared whole and case-sensitively.
  for (const char* tag : {"x", "Potard", "exp(2)", "BipolarExp2", " X(2)", "potA"}) {
    SCOPED_TRACE(tag);
    EXPECT_TRUE(ThrowsCException([&] { GetMappingFromName(tag); }, "Potard Mapping not found " + std::string(tag)));
  }
}

} // namespace
} // namespace Norvane::MappingTools::Test
