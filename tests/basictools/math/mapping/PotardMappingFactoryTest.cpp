// The in-place mapping factory: which mapping class each kind installs, the fields it stores,
// its failures (which leave the destination alone) and the straight limit of the Exp curves.

#include "MappingTestSupport.h"

#include "tests/support/AllocationCounter.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace Norvane::MappingTools::Test {
namespace {

using namespace PotardMappingUtils;

// The float fields a mapping object stores, in declaration order after its vtable pointer.
static_assert(sizeof(ExponentialPotardMapping) == sizeof(void*) + 4 * sizeof(float));
static_assert(sizeof(InversePotardMapping) == sizeof(void*) + 4 * sizeof(float));
static_assert(sizeof(SemiToneToFreqMapping) >= sizeof(void*) + 5 * sizeof(float));

template <size_t N>
std::array<float, N> StoredFields(const ParamMapping& mapping) {
  std::array<float, N> fields{};
  std::memcpy(fields.data(), reinterpret_cast<const std::byte*>(mapping.Get()) + sizeof(void*), N * sizeof(float));
  return fields;
}

TEST(PotardMappingFactory, EveryKindInstallsItsAlternative) {
  // kind -> alternative: the alternative number is not the kind.
  constexpr std::array<int32_t, 17> kAlternatives = {1, 1, 3, 4, 5, 6, 7, 8, 5, 9, 10, 11, 12, 2, 13, 14, 15};
  for (uint32_t kind = 0; kind < kAlternatives.size(); ++kind) {
    SCOPED_TRACE(kind);
    const float a = kind == kMappingInverse ? 1.f : 2.f;
    const float b = kind == kMappingInverse ? 10.f : 13.f;
    ParamMapping destination = ParamMapping::Make<HarmonicMapping>(3.f);
    ParamMapping& result = CreateMapping(destination, kind, a, b);
    EXPECT_EQ(&result, &destination);
    EXPECT_EQ(destination.GetAlternative(), kAlternatives[kind]);
    // The by-value form is the same switch.
    const ParamMapping byValue = CreateMapping(kind, a, b);
    EXPECT_EQ(byValue.GetAlternative(), destination.GetAlternative());
    for (float x : {0.f, 0.3f, 1.f})
      EXPECT_EQ(byValue->Map(x), destination->Map(x));
  }
}

TEST(PotardMappingFactory, StoredFields) {
  ParamMapping mapping;

  // The audio taper: fixed constants whatever a and b; the same fields as Exp with that curve.
  for (auto [a, b] : {std::pair{0.f, 0.f}, std::pair{7.f, -3.f}, std::pair{-100.f, 0.5f}}) {
    CreateMapping(mapping, kMappingPotA, a, b);
    EXPECT_EQ(mapping.GetAlternative(), 5);
    EXPECT_EQ((StoredFields<2>(mapping)), (std::array<float, 2>{4.4294891f, 0.012064393f}));
  }
  CreateMapping(mapping, kMappingExp, 4.4294891f, 0.5f);
  EXPECT_EQ((StoredFields<2>(mapping)), (std::array<float, 2>{4.4294891f, 0.012064393f}));

  CreateMapping(mapping, kMappingStToFreq, 440.f, 128.f);
  EXPECT_EQ((StoredFields<5>(mapping)), (std::array<float, 5>{440.f, 127.f, 0.083333336f, 1.f / 440.f, 1.f / 127.f}));

  CreateMapping(mapping, kMappingInverse, 20.f, 20000.f);
  EXPECT_EQ((StoredFields<4>(mapping)), (std::array<float, 4>{20.f, 0.00005f, 20000.f, 0.05f}));
}

TEST(PotardMappingFactory, FailuresLeaveTheDestinationAlone) {
  struct Failure {
    uint32_t kind;
    float a, b;
    const char* text;
  };
  const Failure failures[] = {
      {17, 1.f, 0.5f, "Potard Mapping not found."},
      {0xFFFFFFFFu, 1.f, 0.5f, "Potard Mapping not found."},
      {kMappingInverse, -1.f, 1.f, "Inverse Mapping range should not cross 0 value"},
      {kMappingInverse, 0.f, 10.f, "Inverse Mapping range should not cross 0 value"},
      {kMappingInverse, 2.f, 1.f, "Max value must be bigger than min value"},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.text);
    ParamMapping destination;
    CreateMapping(destination, kMappingStToFreq, 440.f, 128.f);
    const auto before = StoredFields<5>(destination);
    EXPECT_TRUE(ThrowsCException([&] { CreateMapping(destination, failure.kind, failure.a, failure.b); }, failure.text));
    EXPECT_EQ(destination.GetAlternative(), 15);
    EXPECT_EQ(StoredFields<5>(destination), before);
    EXPECT_EQ(destination->Map(0.f), 440.f);
  }
}

// An Exp or BipolarExp curve of 0 has no finite scale 1 / (e^0 - 1): the factory stores the
// straight line the curve tends to, never an infinity.
TEST(PotardMappingFactory, FlatExpCurvesAreStoredAsTheirLinearLimit) {
  for (uint32_t kind : {kMappingExp, kMappingBipolarExp}) {
    for (float a : {0.f, -0.f, 1e-9f, -1e-9f, std::numeric_limits<float>::quiet_NaN()}) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind << " a " << a);
      ParamMapping mapping = ParamMapping::Make<HarmonicMapping>(3.f);
      CreateMapping(mapping, kind, a, 0.5f);
      EXPECT_EQ(mapping.GetAlternative(), 1);
      for (float x : {0.f, 0.25f, 0.5f, 1.f}) {
        EXPECT_EQ(mapping->Map(x), x);
        EXPECT_EQ(mapping->Unmap(x), x);
      }
    }
    // A small curve that single precision still resolves keeps its class and a finite scale, and
    // is as straight as the limit.
    ParamMapping gentle;
    CreateMapping(gentle, kind, 1e-4f, 0.5f);
    EXPECT_EQ(gentle.GetAlternative(), kind == kMappingExp ? 5 : 6);
    EXPECT_TRUE(std::isfinite(StoredFields<2>(gentle)[1]));
    EXPECT_NEAR(gentle->Map(0.3f), 0.3f, 1e-4f);
  }
}

TEST(PotardMappingFactory, InPlaceCreationAllocatesNothing) {
  ParamMapping destination;
  ::Norvane::Test::AllocationScope scope;
  for (uint32_t kind = 0; kind <= kMappingStToFreq; ++kind)
    CreateMapping(destination, kind, kind == kMappingInverse ? 1.f : 2.f, 10.f);
  EXPECT_EQ(scope.Count(), 0);
}

} // namespace
} // namespace Norvane::MappingTools::Test
