#include "dsp/ModulationsBase.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

namespace Norvane::dsp {
namespace {

struct UsageEvent {
  uint32_t source, destination;
  bool used;
  bool operator==(const UsageEvent&) const = default;
};

class UsageRecorder : public IRouteUsageListener {
public:
  void OnRouteUsageChanged(uint32_t source, uint32_t destination, bool used) override {
    mEvents.push_back({source, destination, used});
  }
  std::vector<UsageEvent> mEvents;
};

// A route table with the instance's hooks: special destinations read 100 + d, per-voice values
// 1000 x voice + d.
template <uint32_t S, uint32_t D>
class Table : public ModulationsBase<S, D, DefaultModulationPolicy> {
public:
  Table() : ModulationsBase<S, D, DefaultModulationPolicy>("Modulations") {}
  bool SetParameter(uint32_t, float) override { return true; }
  float GetParameter(uint32_t) override { return 0.f; }
  void GetParameterName(uint32_t, ParamNameWriter&) override {}
  void OnPrepare(float, uint32_t) override {}
  void OnReset(bool) override {}
  bool UpdateParameters(ProcessContext&) override { return true; }
  bool Process(ProcessContext&) override { return true; }

  float& SpecialDestinationValue(uint32_t d) override {
    mSpecial[d] = 100.f + static_cast<float>(d);
    return mSpecial[d];
  }
  float& VoiceDestinationValue(int32_t voice, uint32_t d) override {
    mVoice[d] = 1000.f * static_cast<float>(voice) + static_cast<float>(d);
    return mVoice[d];
  }

  std::array<float, D> mSpecial{};
  std::array<float, D> mVoice{};
};

template <class T>
class RouteTable : public ::testing::Test {};

using Shapes = ::testing::Types<Table<8, 30>, Table<16, 16>>;
TYPED_TEST_SUITE(RouteTable, Shapes);

TYPED_TEST(RouteTable, UsageFollowsAmountsAndActivation) {
  constexpr uint32_t S = TypeParam::kSources;
  constexpr uint32_t P = TypeParam::kRoutes;
  TypeParam table;
  UsageRecorder recorder, second;
  table.AddUsageListener(recorder);
  table.AddUsageListener(second);
  table.AddUsageListener(recorder); // once only

  // Route (s 3, d 5).
  const uint32_t route = 5 * S + 3;
  EXPECT_TRUE(table.IsRouteActivated(3, 5));
  EXPECT_FALSE(table.IsRouteUsed(3, 5));
  table.SetRouteAmount(route, 0.5f);
  const std::vector<UsageEvent> used = {{3, 5, true}};
  EXPECT_EQ(recorder.mEvents, used);
  EXPECT_EQ(second.mEvents, used);
  EXPECT_EQ(table.GetDirtyDestinations(), 1u << 5);
  EXPECT_EQ(table.GetEffectiveAmount(route), 0.5f);

  table.ClearDirtyDestinations();
  table.SetRouteAmount(route, 0.5f); // the same amount: nothing at all
  table.SetRouteAmount(route, std::numeric_limits<float>::quiet_NaN());
  table.SetRouteAmount(route, std::numeric_limits<float>::infinity());
  EXPECT_EQ(recorder.mEvents.size(), 1u);
  EXPECT_EQ(table.GetDirtyDestinations(), 0u);
  EXPECT_EQ(table.GetRouteAmount(route), 0.5f);

  table.SetRouteAmount(route, -0.25f); // still used: marks dirty, calls nobody
  EXPECT_EQ(recorder.mEvents.size(), 1u);
  EXPECT_EQ(table.GetDirtyDestinations(), 1u << 5);

  // Deactivate: effective 0, unused, dirty.
  table.ClearDirtyDestinations();
  table.SetRouteActivated(P + route, false);
  EXPECT_EQ(table.GetEffectiveAmount(route), 0.f);
  EXPECT_EQ(table.GetRouteAmount(route), -0.25f);
  EXPECT_FALSE(table.IsRouteUsed(3, 5));
  EXPECT_EQ(recorder.mEvents.back(), (UsageEvent{3, 5, false}));
  EXPECT_EQ(table.GetDirtyDestinations(), 1u << 5);
  table.ClearDirtyDestinations();
  table.SetRouteActivated(P + route, false); // unchanged
  EXPECT_EQ(table.GetDirtyDestinations(), 0u);

  // An amount written while deactivated: stored, dirty, nobody called.
  const size_t before = recorder.mEvents.size();
  table.SetRouteAmount(route, 0.75f);
  EXPECT_EQ(table.GetRouteAmount(route), 0.75f);
  EXPECT_EQ(table.GetEffectiveAmount(route), 0.f);
  EXPECT_EQ(table.GetDirtyDestinations(), 1u << 5);
  EXPECT_EQ(recorder.mEvents.size(), before);

  // Reactivate: the stored amount comes back.
  table.SetRouteActivated(P + route, true);
  EXPECT_EQ(table.GetEffectiveAmount(route), 0.75f);
  EXPECT_TRUE(table.IsRouteUsed(3, 5));
  EXPECT_EQ(recorder.mEvents.back(), (UsageEvent{3, 5, true}));

  // Back to zero: unused again.
  table.SetRouteAmount(route, 0.f);
  EXPECT_EQ(recorder.mEvents.back(), (UsageEvent{3, 5, false}));
  table.RemoveUsageListener(recorder);
  table.SetRouteAmount(route, 1.f);
  EXPECT_EQ(recorder.mEvents.back(), (UsageEvent{3, 5, false}));
  EXPECT_EQ(second.mEvents.back(), (UsageEvent{3, 5, true}));

  // Ids outside the table are ignored.
  table.SetRouteAmount(P, 1.f);
  table.SetRouteActivated(route, false);
  table.SetRouteActivated(2 * P, false);
  EXPECT_TRUE(table.IsRouteActivated(3, 5));
}

TYPED_TEST(RouteTable, DestinationValuesAreWeightedSums) {
  constexpr uint32_t S = TypeParam::kSources;
  constexpr uint32_t D = TypeParam::kDestinations;
  TypeParam table;
  std::vector<float> sources(S);
  for (uint32_t s = 0; s < S; ++s) {
    sources[s] = 0.1f * static_cast<float>(s + 1);
    table.SetCurrentSource(s, &sources[s]);
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<float> amount(-1.f, 1.f);
  for (uint32_t d = 0; d < D; ++d)
    for (uint32_t s = 0; s < S; ++s)
      if ((d + s) % 3 != 0)
        table.SetRouteAmount(d * S + s, amount(random));
  table.SetRouteActivated(TypeParam::kRoutes + 2 * S + 1, false); // (s 1, d 2) off

  const uint32_t special = (1u << 4) | (1u << (D - 1));
  table.SetSpecialDestinations(special);
  table.RecomputeDestinationValues(TypeParam::kAllDestinations & ~(1u << 7)); // all but 7
  for (uint32_t d = 0; d < D; ++d) {
    SCOPED_TRACE(d);
    if (d == 7) {
      EXPECT_EQ(table.GetDestinationValue(d), 0.f) << "not in the mask";
      continue;
    }
    if ((special >> d) & 1u) {
      EXPECT_EQ(table.GetDestinationValue(d), 100.f + static_cast<float>(d));
      continue;
    }
    double expected = 0.0;
    for (uint32_t s = 0; s < S; ++s)
      if (!(d == 2 && s == 1))
        expected += static_cast<double>(table.GetRouteAmount(d * S + s)) * sources[s];
    EXPECT_NEAR(table.GetDestinationValue(d), expected, 1e-5);
  }

  // With a current voice every value comes from the hooks, special ones from their own.
  table.SetCurrentVoice(3);
  table.RecomputeDestinationValues(TypeParam::kAllDestinations);
  EXPECT_EQ(table.GetDestinationValue(4), 104.f);
  EXPECT_EQ(table.GetDestinationValue(D - 1), 100.f + static_cast<float>(D - 1));
  EXPECT_EQ(table.GetDestinationValue(0), 3000.f);
  EXPECT_EQ(table.GetDestinationValue(5), 3005.f);
}

TYPED_TEST(RouteTable, KernelsMatchAPlainWeightedSum) {
  constexpr uint32_t S = TypeParam::kSources;
  constexpr uint32_t D = TypeParam::kDestinations;
  constexpr uint32_t kCapacity = 44;
  constexpr uint32_t kCount = 42; // rounded down to 40
  TypeParam table;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-1.f, 1.f);
  // Destination 1 has no route at all; source 2 has amount 0 everywhere and carries NaN, so
  // reading it would show.
  for (uint32_t d = 0; d < D; ++d)
    for (uint32_t s = 0; s < S; ++s)
      if (d != 1 && s != 2)
        table.SetRouteAmount(d * S + s, value(random));

  std::vector<std::vector<float>> sourceBlocks(S, std::vector<float>(kCapacity));
  std::vector<const float*> sourcePointers(S);
  for (uint32_t s = 0; s < S; ++s) {
    for (float& v : sourceBlocks[s])
      v = s == 2 ? std::numeric_limits<float>::quiet_NaN() : value(random);
    sourcePointers[s] = sourceBlocks[s].data();
  }
  std::vector<float> destinations((kCapacity + 4) * D, 7.f);
  const uint32_t mask = TypeParam::kAllDestinations & ~(1u << 3);
  TypeParam::AccumulateDestinationBlocks(table.GetEffectiveAmounts(), sourcePointers.data(), destinations.data(), mask,
                                         kCount, kCapacity);
  for (uint32_t d = 0; d < D; ++d) {
    SCOPED_TRACE(d);
    const float* block = destinations.data() + (kCapacity + 4) * d;
    for (uint32_t j = 0; j < 4; ++j)
      EXPECT_EQ(block[j], 7.f) << "the header is the owner's";
    for (uint32_t j = 0; j < kCapacity; ++j) {
      const float v = block[4 + j];
      if (d == 3 || j >= 40) {
        EXPECT_EQ(v, 7.f) << "outside the mask or the rounded count: untouched";
        continue;
      }
      if (d == 1) {
        EXPECT_EQ(v, 0.f);
        continue;
      }
      double expected = 0.0;
      for (uint32_t s = 0; s < S; ++s)
        if (s != 2)
          expected += static_cast<double>(table.GetEffectiveAmount(d * S + s)) * sourceBlocks[s][j];
      ASSERT_NEAR(v, expected, 1e-5) << "sample " << j;
    }
  }

  // Per-voice values: one float per destination after its one-float header.
  std::vector<float> values(S);
  std::vector<const float*> valuePointers(S);
  for (uint32_t s = 0; s < S; ++s) {
    values[s] = s == 2 ? 0.f : value(random);
    valuePointers[s] = &values[s];
  }
  constexpr uint32_t kVoiceCapacity = 1;
  std::vector<float> voice((kVoiceCapacity + 1) * D, -5.f);
  TypeParam::SumRoutesIntoVoiceValues(table.GetEffectiveAmounts(), valuePointers.data(), voice.data(), mask,
                                      kVoiceCapacity);
  for (uint32_t d = 0; d < D; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(voice[2 * d], -5.f);
    if (d == 3) {
      EXPECT_EQ(voice[2 * d + 1], -5.f);
      continue;
    }
    double expected = 0.0;
    for (uint32_t s = 0; s < S; ++s)
      expected += static_cast<double>(table.GetEffectiveAmount(d * S + s)) * values[s];
    EXPECT_NEAR(voice[2 * d + 1], expected, 1e-5);
  }
}

} // namespace
} // namespace Norvane::dsp
