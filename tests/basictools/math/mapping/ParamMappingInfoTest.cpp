#include "MappingTestSupport.h"

#include "tests/support/AllocationCounter.h"

#include <limits>
#include <utility>

namespace Norvane::MappingTools::Test {
namespace {

using namespace PotardMappingUtils;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The current pointer refers to storage inside the record itself.
bool PointsIntoItself(const ParamMappingInfo& info) {
  const auto* begin = reinterpret_cast<const std::byte*>(&info);
  const auto* current = reinterpret_cast<const std::byte*>(info.GetCurrent());
  return current >= begin && current < begin + sizeof(ParamMappingInfo) && info.GetCurrent() == info.GetMapping().Get();
}

TEST(ParamMappingInfo, TypeZeroHasTheUnitRange) {
  const ParamMappingInfo info(20.f, 20000.f, kMappingNone, 3.f);
  EXPECT_EQ(info.GetMin(), 0.f);
  EXPECT_EQ(info.GetMax(), 1.f);
  EXPECT_EQ(info.NormalizedToValue(0.3f), 0.3f);
  EXPECT_EQ(MappedToNormalized(info, 0.3f), 0.3f);

  const ParamMappingInfo linear(20.f, 20000.f, kMappingLinear, 3.f);
  EXPECT_EQ(linear.GetMin(), 20.f);
  EXPECT_EQ(linear.GetMax(), 20000.f);
  EXPECT_EQ(linear.GetPrecision(), -1);
  EXPECT_EQ(linear.GetFinePrecision(), -1);
  EXPECT_FALSE(linear.IsReversed());
  EXPECT_FALSE(linear.HasPlainOutput());
}

TEST(ParamMappingInfo, ReversedRecord) {
  ParamMappingInfo info(20.f, 20000.f, kMappingLinear, 1.f);
  info.SetReversed(true);
  EXPECT_EQ(info.NormalizedToValue(0.f), 20000.f);
  EXPECT_EQ(info.NormalizedToValue(1.f), 20.f);
  EXPECT_EQ(MappedToNormalized(info, 30000.f), 0.f);
  EXPECT_EQ(MappedToNormalized(info, 20.f), 1.f);
  EXPECT_EQ(MappedToNormalized(info, 5.f), 1.f);
  EXPECT_NEAR(MappedToNormalized(info, 10010.f), 0.5f, 1e-6f);
}

TEST(ParamMappingInfo, ConvertsThroughItsMappingAndRange) {
  struct Conversion {
    const char* name;
    ParamMappingInfo info;
    float position;
    float value;
  };
  const std::vector<Conversion> cases = {
      {"linear", ParamMappingInfo(-12.f, 12.f, kMappingLinear, 1.f), 0.25f, -6.f},
      {"falling range", ParamMappingInfo(10.f, 0.f, kMappingLinear, 1.f), 0.25f, 7.5f},
      {"X(2)", ParamMappingInfo(0.f, 100.f, kMappingX, 2.f), 0.5f, 25.f},
      {"Harmonic plain", ParamMappingInfo(0.f, 100.f, kMappingHarmonic, 4.f), 0.f, 0.25f},
      {"StToFreq plain", ParamMappingInfo(0.f, 1.f, kMappingStToFreq, 440.f, 13.f), 1.f, 880.f},
      {"custom table", ParamMappingInfo(0.f, 0.f, ParamMapping::FromCustom(Table124())), 0.75f, 3.f},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.info.NormalizedToValue(c.position), c.value, 1e-3f);
    EXPECT_NEAR(MappedToNormalized(c.info, c.value), c.position, 1e-5f);
  }
}

TEST(ParamMappingInfo, LimitsPositionsAndValues) {
  const ParamMappingInfo info(20.f, 200.f, kMappingExp, 3.f);
  EXPECT_EQ(info.NormalizedToValue(1.5f), info.NormalizedToValue(1.f));
  EXPECT_EQ(info.NormalizedToValue(-0.5f), 20.f);
  EXPECT_EQ(info.NormalizedToValue(kNaN), 20.f);
  EXPECT_EQ(MappedToNormalized(info, 1000.f), 1.f);
  EXPECT_EQ(MappedToNormalized(info, -1000.f), 0.f);
  EXPECT_EQ(MappedToNormalized(info, kNaN), 0.f);

  const ParamMappingInfo flat(5.f, 5.f, kMappingLinear, 1.f);
  EXPECT_EQ(MappedToNormalized(flat, 5.f), 0.f);
  EXPECT_EQ(flat.NormalizedToValue(0.7f), 5.f);

  // A plain-output table above its last entry lands on the zero-width step: held at 1.
  const ParamMappingInfo table(0.f, 0.f, ParamMapping::FromCustom(Table124()));
  EXPECT_TRUE(table.HasPlainOutput());
  EXPECT_EQ(MappedToNormalized(table, 10.f), 1.f);
  EXPECT_EQ(MappedToNormalized(table, 0.f), 0.f);
}

TEST(ParamMappingInfo, MoveLeavesTheSourceLinearInItsOwnStorage) {
  ParamMappingInfo source(20.f, 200.f, kMappingExp, 3.f);
  source.SetPrecisions(2, 3);
  const ParamMappingInfo reference = source;

  ParamMappingInfo moved(std::move(source));
  EXPECT_TRUE(PointsIntoItself(moved));
  EXPECT_TRUE(PointsIntoItself(source));
  EXPECT_EQ(source.GetMapping().GetAlternative(), 1);
  EXPECT_EQ(source.NormalizedToValue(0.5f), 110.f);
  EXPECT_EQ(moved.NormalizedToValue(0.3f), reference.NormalizedToValue(0.3f));
  EXPECT_EQ(moved.GetPrecision(), 2);
  EXPECT_EQ(moved.GetFinePrecision(), 3);

  ParamMappingInfo assigned;
  assigned = std::move(moved);
  EXPECT_TRUE(PointsIntoItself(assigned));
  EXPECT_TRUE(PointsIntoItself(moved));
  EXPECT_EQ(moved.NormalizedToValue(0.5f), 110.f);
  EXPECT_EQ(assigned.NormalizedToValue(0.3f), reference.NormalizedToValue(0.3f));
  EXPECT_EQ(assigned.GetMin(), 20.f);
  EXPECT_EQ(assigned.GetMax(), 200.f);

  ParamMappingInfo& self = assigned;
  assigned = std::move(self);
  EXPECT_EQ(assigned.NormalizedToValue(0.3f), reference.NormalizedToValue(0.3f));
  EXPECT_TRUE(PointsIntoItself(assigned));
}

TEST(ParamMappingInfo, CopiesConvertLikeTheOriginal) {
  ParamMappingInfo harmonic(0.f, 1.f, kMappingHarmonic, 4.f);
  harmonic.SetReversed(true);
  const std::vector<ParamMappingInfo> originals = {
      ParamMappingInfo(20.f, 20000.f, kMappingBipolarExp, 3.f),
      ParamMappingInfo(0.001f, 10.f, kMappingEnveloppeTime, 0.f),
      ParamMappingInfo(1.f, 1000.f, kMappingInverse, 0.1f),
      harmonic,
      ParamMappingInfo(0.f, 0.f, ParamMapping::FromCustom(Table124())),
  };
  for (const ParamMappingInfo& original : originals) {
    const ParamMappingInfo copy(original);
    ParamMappingInfo assigned;
    assigned = original;
    for (const ParamMappingInfo* info : std::initializer_list<const ParamMappingInfo*>{&copy, &assigned}) {
      EXPECT_EQ(info->GetMapping().GetAlternative(), original.GetMapping().GetAlternative());
      EXPECT_EQ(info->HasPlainOutput(), original.HasPlainOutput());
      EXPECT_EQ(info->IsReversed(), original.IsReversed());
      if (original.GetMapping().GetAlternative() == ParamMapping::kCustomAlternative)
        EXPECT_EQ(info->GetCurrent(), original.GetCurrent()); // the shared table
      else
        EXPECT_TRUE(PointsIntoItself(*info));
      for (float x : {0.f, 0.1f, 0.5f, 0.77f, 1.f}) {
        EXPECT_EQ(info->NormalizedToValue(x), original.NormalizedToValue(x));
        const float value = original.NormalizedToValue(x);
        EXPECT_EQ(MappedToNormalized(*info, value), MappedToNormalized(original, value));
      }
    }
  }
}

TEST(ParamMappingInfo, CreatingCopyingAndMovingNeverAllocate) {
  const ParamMapping table = ParamMapping::FromCustom(Table124());
  Norvane::Test::AllocationScope scope;
  {
    ParamMapping mapping = CreateMapping(kMappingStToFreq, 440.f, 13.f);
    ParamMapping copy(mapping);
    ParamMapping moved(std::move(copy));
    mapping = moved;
    mapping = std::move(moved);
    CopyMappingVariant(copy, table);

    ParamMappingInfo info(20.f, 20000.f, kMappingExp, 3.f);
    ParamMappingInfo custom(0.f, 1.f, table);
    ParamMappingInfo copied(info);
    ParamMappingInfo movedInfo(std::move(copied));
    info = custom;
    info = std::move(movedInfo);
    EXPECT_GT(info.NormalizedToValue(0.5f), 20.f);
    EXPECT_GT(MappedToNormalized(custom, 2.f), 0.f);
  }
  EXPECT_EQ(scope.Count(), 0);
}

TEST(ParamMapping, HoldsEveryAlternativeAndCopiesIt) {
  for (const NamedMapping& named : EveryMappingClass()) {
    SCOPED_TRACE(named.name);
    const ParamMapping copy = named.mapping;
    EXPECT_EQ(copy.GetAlternative(), named.mapping.GetAlternative());
    ParamMapping moved = ParamMapping(copy);
    ParamMapping source = copy;
    moved = std::move(source);
    EXPECT_EQ(source.GetAlternative(), 1); // moved-from: linear
    EXPECT_EQ(source->Map(0.3f), 0.3f);
    for (const ParamMapping* holder : std::initializer_list<const ParamMapping*>{&copy, &moved}) {
      if (named.mapping.GetAlternative() == ParamMapping::kCustomAlternative)
        EXPECT_EQ(holder->Get(), named.mapping.Get());
      else
        EXPECT_NE(holder->Get(), named.mapping.Get());
      for (float x : {0.f, 0.3f, 0.5f, 1.f})
        EXPECT_EQ((*holder)->Map(x), named.mapping->Map(x));
      EXPECT_EQ((*holder)->GetCurveParameter(), named.mapping->GetCurveParameter());
      EXPECT_EQ((*holder)->GetUpperParameter(), named.mapping->GetUpperParameter());
    }
  }
  EXPECT_EQ(ParamMapping().GetAlternative(), 1);
}

} // namespace
} // namespace Norvane::MappingTools::Test
