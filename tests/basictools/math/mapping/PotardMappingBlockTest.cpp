#include "MappingTestSupport.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace Norvane::MappingTools::Test {
namespace {

using namespace PotardMappingUtils;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Unmap inverts Map in the value direction: Map(Unmap(y)) = y across the output range.
TEST(PotardMappingInverse, MapOfUnmapGivesTheValueBack) {
  std::vector<NamedMapping> mappings = EveryMappingClass();
  // Further representative parameters: the other sign of the curves, powers below 1 where
  // the curve stays steep-free, a falling harmonic ratio.
  mappings.push_back({"Exp(-3)", CreateMapping(kMappingExp, -3.f)});
  mappings.push_back({"BipolarExp(-2)", CreateMapping(kMappingBipolarExp, -2.f)});
  mappings.push_back({"PotA", CreateMapping(kMappingPotA, 0.f)});
  mappings.push_back({"X(0.5)", CreateMapping(kMappingX, 0.5f)});
  mappings.push_back({"InvX(0.5)", CreateMapping(kMappingInvX, 0.5f)});
  mappings.push_back({"BipolarVariableCenterInvPow(3,0.7)", CreateMapping(kMappingBipolarVariableCenterInvPow, 3.f, 0.7f)});
  mappings.push_back({"Harmonic(0.25)", CreateMapping(kMappingHarmonic, 0.25f)});
  mappings.push_back({"Inverse(-100,-2)", CreateMapping(kMappingInverse, -100.f, -2.f)});
  mappings.push_back({"StToFreq(20,121)", CreateMapping(kMappingStToFreq, 20.f, 121.f)});

  for (const NamedMapping& named : mappings) {
    if (named.mapping.GetAlternative() == ParamMapping::AlternativeOf<VuMeterMapping>)
      continue; // Map only tells full scale apart
    SCOPED_TRACE(named.name);
    const IPotardMapping& mapping = *named.mapping;
    const bool plain = mapping.HasPlainOutput();
    const float low = std::min(mapping.Map(0.f), mapping.Map(1.f));
    const float high = std::max(mapping.Map(0.f), mapping.Map(1.f));
    int failures = 0;
    for (int i = 0; i <= 1000 && failures < 5; ++i) {
      const float y = low + (high - low) * static_cast<float>(i) / 1000.f;
      const float x = mapping.Unmap(y);
      EXPECT_GE(x, -1e-6f) << "Unmap(" << y << ")";
      EXPECT_LE(x, 1.f + 1e-6f) << "Unmap(" << y << ")";
      const auto close = Close(mapping.Map(x), y, 1e-5f, plain);
      EXPECT_TRUE(close) << "y = " << y << ", Unmap(y) = " << x;
      failures += close ? 0 : 1;
    }
  }
}

// Positions 0..1 in a 16-byte-aligned block whose count is a multiple of 4.
template <size_t N>
struct alignas(16) PositionBlock {
  std::array<float, N> values;
  PositionBlock() {
    for (size_t i = 0; i < N; ++i)
      values[i] = static_cast<float>(i) / static_cast<float>(N - 1);
  }
};

using BlockForm = void (*)(const IPotardMapping&, float*, uint32_t);

void VirtualMapBlock(const IPotardMapping& mapping, float* values, uint32_t count) { mapping.MapBlock(values, count); }

// The block form (vector where the platform has it) and the per-value scalar form both give
// what Map gives.
class PotardMappingBlock : public ::testing::TestWithParam<BlockForm> {};

TEST_P(PotardMappingBlock, GivesWhatMapGivesForEveryClass) {
  const std::vector<NamedMapping> mappings = EveryMappingClass();
  ASSERT_EQ(mappings.size(), 16u);
  for (const NamedMapping& named : mappings) {
    SCOPED_TRACE(named.name);
    const IPotardMapping& mapping = *named.mapping;
    PositionBlock<1028> block;
    const PositionBlock<1028> positions;
    ASSERT_EQ(reinterpret_cast<uintptr_t>(block.values.data()) % 16, 0u);
    GetParam()(mapping, block.values.data(), static_cast<uint32_t>(block.values.size()));
    int failures = 0;
    for (size_t i = 0; i < block.values.size() && failures < 5; ++i) {
      const auto close = Close(block.values[i], mapping.Map(positions.values[i]), 1e-5f, mapping.HasPlainOutput());
      EXPECT_TRUE(close) << "position " << positions.values[i];
      failures += close ? 0 : 1;
    }
  }
}

TEST_P(PotardMappingBlock, MapsEveryValueOfAnyCountAtAnyAlignment) {
  // Offset by one float: not 16-byte aligned; 7 values: a remainder of 3 after one group.
  alignas(16) std::array<float, 8> storage = {0.f, 0.f, 0.1f, 0.35f, 0.5f, 0.8f, 0.95f, 1.f};
  for (const NamedMapping& named : EveryMappingClass()) {
    SCOPED_TRACE(named.name);
    std::array<float, 8> block = storage;
    GetParam()(*named.mapping, block.data() + 1, 7);
    EXPECT_EQ(block[0], storage[0]);
    for (size_t i = 1; i < block.size(); ++i)
      EXPECT_TRUE(Close(block[i], named.mapping->Map(storage[i]), 1e-5f, named.mapping->HasPlainOutput()))
          << "position " << storage[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, PotardMappingBlock, ::testing::Values(&VirtualMapBlock, &MapBlockPerValue),
                         [](const ::testing::TestParamInfo<BlockForm>& info) {
                           return info.index == 0 ? std::string("MapBlock") : std::string("PerValue");
                         });

TEST(PotardMappingBlock, LinearLeavesTheBlockUnchanged) {
  PositionBlock<8> block;
  block.values[3] = 7.f; // even outside 0..1
  const PositionBlock<8> before = block;
  CreateMapping(kMappingLinear, 0.f)->MapBlock(block.values.data(), 8);
  EXPECT_EQ(block.values, before.values);
}

// Positions outside 0..1 must not index outside the table: they are held at its ends.
TEST(TablePotardMappingFaults, PositionsOutsideTheTravelAreHeldAtTheEnds) {
  const TablePotardMapping& table = Table124();
  EXPECT_EQ(table.Map(1.5f), 4.f);
  EXPECT_EQ(table.Map(-0.2f), 1.f);
  EXPECT_EQ(table.Map(kNaN), 1.f);
  EXPECT_EQ(table.Map(std::numeric_limits<float>::infinity()), 4.f);

  alignas(16) std::array<float, 8> block = {1.5f, -0.2f, kNaN, 1e30f, -1e30f, 0.75f, 2.f, 1.f};
  table.MapBlock(block.data(), 8);
  EXPECT_EQ(block, (std::array<float, 8>{4.f, 1.f, 1.f, 4.f, 1.f, 3.f, 4.f, 4.f}));
}

TEST(TablePotardMappingFaults, UnmapBeyondTheEnds) {
  const TablePotardMapping& table = Table124();
  EXPECT_EQ(table.Unmap(kNaN), 0.f);
  EXPECT_EQ(table.Unmap(-5.f), 0.f);
  EXPECT_GT(table.Unmap(5.f), 1.f); // the zero-width last step; the owner limits it to 1

  const TablePotardMapping single({5.f});
  EXPECT_EQ(single.Map(0.3f), 5.f);
  EXPECT_EQ(single.Map(1.f), 5.f);
  EXPECT_EQ(single.Unmap(5.f), 0.f);
  EXPECT_FALSE(std::isnan(single.Unmap(6.f)));
}

// A value that is not a number passed every end test of the table search and ran past the
// table; it now gives position 0.
TEST(FixedCurveMappingFaults, NotANumberGivesZero) {
  for (uint32_t type : {kMappingEnveloppeTime, kMappingMixerTime, kMappingVuMeter}) {
    SCOPED_TRACE(type);
    const ParamMapping mapping = CreateMapping(type, 0.f);
    EXPECT_EQ(mapping->Unmap(kNaN), 0.f);
    EXPECT_EQ(mapping->Map(kNaN), 0.f);
    alignas(16) std::array<float, 4> block = {kNaN, kNaN, kNaN, kNaN};
    mapping->MapBlock(block.data(), 4);
    EXPECT_EQ(block, (std::array<float, 4>{}));
  }
}

TEST(FixedCurveMappingFaults, ValuesBeyondTheTableEnds) {
  const ParamMapping enveloppe = CreateMapping(kMappingEnveloppeTime, 0.f);
  const ParamMapping mixer = CreateMapping(kMappingMixerTime, 0.f);
  for (const ParamMapping* mapping : {&enveloppe, &mixer}) {
    EXPECT_EQ((*mapping)->Unmap(2.f), 1.f);
    EXPECT_EQ((*mapping)->Unmap(-1.f), 0.f);
    EXPECT_EQ((*mapping)->Map(2.f), 1.f);
    EXPECT_EQ((*mapping)->Map(-1.f), 0.f);
    EXPECT_NEAR((*mapping)->Unmap(0.9999999f), 1.f, 1e-5f);
    EXPECT_NEAR((*mapping)->Map(0.9999999f), 1.f, 1e-5f);
  }
}

// Degenerate parameters give the mapping's limit where it has one, and never a value that is
// not finite: neither through Map, Unmap nor the block form.
TEST(PotardMappingDegenerate, ParametersGiveFiniteValues) {
  struct Degenerate {
    const char* name;
    uint32_t type;
    float a;
    float b;
  };
  const std::vector<Degenerate> cases = {
      {"Exp k=0", kMappingExp, 0.f, 0.5f},
      {"Exp k=1e-6", kMappingExp, 1e-6f, 0.5f},
      {"Exp k=200", kMappingExp, 200.f, 0.5f},
      {"Exp k=-200", kMappingExp, -200.f, 0.5f},
      {"Exp k=NaN", kMappingExp, kNaN, 0.5f},
      {"BipolarExp k=0", kMappingBipolarExp, 0.f, 0.5f},
      {"BipolarExp k=200", kMappingBipolarExp, 200.f, 0.5f},
      {"X p=0", kMappingX, 0.f, 0.5f},
      {"X p=-1", kMappingX, -1.f, 0.5f},
      {"X p=NaN", kMappingX, kNaN, 0.5f},
      {"InvX p=0", kMappingInvX, 0.f, 0.5f},
      {"BipolarX p=0", kMappingBipolarX, 0.f, 0.5f},
      {"BipolarVariableCenterInvPow p=0", kMappingBipolarVariableCenterInvPow, 0.f, 0.3f},
      {"BipolarVariableCenterInvPow c=0", kMappingBipolarVariableCenterInvPow, 2.f, 0.f},
      {"BipolarVariableCenterInvPow c=1", kMappingBipolarVariableCenterInvPow, 2.f, 1.f},
      {"BipolarVariableCenterInvPow c=NaN", kMappingBipolarVariableCenterInvPow, 2.f, kNaN},
      {"BipolarVariableCenterInvPow c=-3", kMappingBipolarVariableCenterInvPow, 2.f, -3.f},
      {"Harmonic h=1", kMappingHarmonic, 1.f, 0.5f},
      {"Harmonic h=0", kMappingHarmonic, 0.f, 0.5f},
      {"Harmonic h=-2", kMappingHarmonic, -2.f, 0.5f},
      {"PiecewiseLinear q=0", kMappingPiecewiseLinear, 0.f, 0.5f},
      {"PiecewiseLinear q=1", kMappingPiecewiseLinear, 1.f, 0.5f},
      {"PiecewiseLinear q=NaN", kMappingPiecewiseLinear, kNaN, 0.5f},
      {"StToFreq n=0", kMappingStToFreq, 440.f, 1.f},
      {"StToFreq f0=0", kMappingStToFreq, 0.f, 13.f},
      {"StToFreq f0=NaN", kMappingStToFreq, kNaN, 13.f},
  };
  for (const Degenerate& c : cases) {
    SCOPED_TRACE(c.name);
    const ParamMapping mapping = CreateMapping(c.type, c.a, c.b);
    PositionBlock<104> block;
    mapping->MapBlock(block.values.data(), static_cast<uint32_t>(block.values.size()));
    const float low = std::min(mapping->Map(0.f), mapping->Map(1.f));
    const float high = std::max(mapping->Map(0.f), mapping->Map(1.f));
    for (int i = 0; i <= 100; ++i) {
      const float x = static_cast<float>(i) / 100.f;
      const float y = low + (high - low) * x;
      ASSERT_TRUE(std::isfinite(mapping->Map(x))) << "Map(" << x << ")";
      ASSERT_TRUE(std::isfinite(mapping->Unmap(y))) << "Unmap(" << y << ")";
      ASSERT_TRUE(std::isfinite(mapping->Unmap(x))) << "Unmap(" << x << ")";
    }
    const PositionBlock<104> positions;
    for (size_t i = 0; i < block.values.size(); ++i) {
      ASSERT_TRUE(std::isfinite(block.values[i])) << "MapBlock at " << positions.values[i];
      EXPECT_TRUE(Close(block.values[i], mapping->Map(positions.values[i]), 1e-5f, mapping->HasPlainOutput()))
          << "MapBlock at " << positions.values[i];
    }
    const ParamMappingInfo info(20.f, 200.f, c.type, c.a, c.b);
    for (float v : {0.f, 0.5f, 1.f, kNaN})
      EXPECT_TRUE(std::isfinite(info.NormalizedToValue(v))) << "NormalizedToValue(" << v << ")";
    for (float v : {0.f, 20.f, 100.f, 200.f, 1000.f, kNaN})
      EXPECT_TRUE(std::isfinite(MappedToNormalized(info, v))) << "MappedToNormalized(" << v << ")";
  }
}

TEST(PotardMappingDegenerate, LimitsOfTheCurves) {
  for (uint32_t type : {kMappingExp, kMappingBipolarExp}) {
    SCOPED_TRACE(type);
    const ParamMapping straight = CreateMapping(type, 0.f); // a curve of 0 is the straight line
    for (float x : {0.f, 0.2f, 0.5f, 0.9f, 1.f}) {
      EXPECT_EQ(straight->Map(x), x);
      EXPECT_EQ(straight->Unmap(x), x);
    }
    PositionBlock<8> block;
    const PositionBlock<8> before = block;
    straight->MapBlock(block.values.data(), 8);
    EXPECT_EQ(block.values, before.values);
    EXPECT_NEAR(CreateMapping(type, 1e-6f)->Map(0.3f), 0.3f, 1e-6f);
  }
  // Steep curves are held where single precision still holds them, and keep their ends.
  const ParamMapping steep = CreateMapping(kMappingExp, 200.f);
  EXPECT_EQ(steep->GetCurveParameter(), 80.f);
  EXPECT_NEAR(steep->Map(1.f), 1.f, 1e-6f);
  EXPECT_NEAR(steep->Map(0.f), 0.f, 1e-6f);

  // Exponent 0: the step that x^p tends to.
  const ParamMapping step = CreateMapping(kMappingX, 0.f);
  EXPECT_EQ(step->Map(0.f), 0.f);
  EXPECT_EQ(step->Map(0.25f), 1.f);
  EXPECT_EQ(step->Unmap(0.5f), 0.f);
  EXPECT_EQ(step->Unmap(1.f), 1.f);
  EXPECT_EQ(CreateMapping(kMappingX, -1.f)->GetCurveParameter(), 0.f);
  EXPECT_EQ(CreateMapping(kMappingBipolarX, 0.f)->Map(0.5f), 0.5f);

  // Harmonic ratio 1: every position maps to 1, and 1 maps back to the center.
  const ParamMapping flat = CreateMapping(kMappingHarmonic, 1.f);
  EXPECT_EQ(flat->Map(0.f), 1.f);
  EXPECT_EQ(flat->Map(1.f), 1.f);
  EXPECT_EQ(flat->Unmap(1.f), 0.5f);
  EXPECT_EQ(flat->Unmap(3.f), 0.5f);

  // Knee 1: the last quarter is flat at 1 and 1 maps to its limit, the end of the travel.
  const ParamMapping knee = CreateMapping(kMappingPiecewiseLinear, 1.f);
  EXPECT_EQ(knee->Map(0.9f), 1.f);
  EXPECT_EQ(knee->Unmap(1.f), 1.f);
  EXPECT_NEAR(knee->Unmap(0.5f), 0.375f, 1e-7f);

  // Span 0 or base 0: every position maps to the base; above it is the end of the travel.
  const ParamMapping noSpan = CreateMapping(kMappingStToFreq, 440.f, 1.f);
  EXPECT_EQ(noSpan->Map(0.7f), 440.f);
  EXPECT_EQ(noSpan->Unmap(440.f), 0.f);
  EXPECT_EQ(noSpan->Unmap(880.f), 1.f);
  EXPECT_EQ(CreateMapping(kMappingStToFreq, 0.f, 13.f)->Map(0.7f), 0.f);

  // Center 0 or 1: one side of the center is empty, the other is a plain power curve.
  const ParamMapping center0 = CreateMapping(kMappingBipolarVariableCenterInvPow, 2.f, 0.f);
  const ParamMapping invX = CreateMapping(kMappingInvX, 2.f);
  const ParamMapping center1 = CreateMapping(kMappingBipolarVariableCenterInvPow, 2.f, 1.f);
  const ParamMapping x2 = CreateMapping(kMappingX, 2.f);
  for (float x : {0.f, 0.3f, 0.7f, 1.f}) {
    EXPECT_NEAR(center0->Map(x), invX->Map(x), 1e-6f);
    EXPECT_NEAR(center1->Map(x), x2->Map(x), 1e-6f);
  }
}

} // namespace
} // namespace Norvane::MappingTools::Test
