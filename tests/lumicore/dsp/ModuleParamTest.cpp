#include "dsp/AlignedFloatBuffer.h"
#include "dsp/ModuleParam.h"
#include "dsp/ProcessContext.h"

#include "basictools/CException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace Norvane::dsp {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct StepCase {
  float normalized;
  float plain;
};

TEST(ModuleParamStepped, ConvertsBothWays) {
  ModuleParam three("Mode", 3u, 0.f, 1.f);
  EXPECT_EQ(three.GetKind(), ModuleParam::kStepped);
  EXPECT_EQ(three.GetMin(), 0.f);
  EXPECT_EQ(three.GetMax(), 2.f);
  for (const StepCase c : {StepCase{0.f, 0.f}, {0.3f, 0.f}, {0.4f, 1.f}, {0.6f, 1.f}, {0.7f, 2.f}, {1.f, 2.f}})
    EXPECT_EQ(three.ToPlain(c.normalized), c.plain) << c.normalized;
  EXPECT_EQ(three.ToNormalized(1.f), 0.5f);
  EXPECT_EQ(three.ToPlain(0.5f), 1.f);

  ModuleParam twentyFour("Octave", 24u, 1.f, 1.f);
  EXPECT_EQ(twentyFour.ToPlain(0.f), 1.f);
  EXPECT_EQ(twentyFour.ToPlain(1.f), 24.f) << "normalised 1 is capped at the last step";
  for (int k = 1; k <= 24; ++k)
    EXPECT_EQ(twentyFour.ToPlain(twentyFour.ToNormalized(static_cast<float>(k))), static_cast<float>(k)) << k;

  ModuleParam falling("Down");
  falling.SetStepped(3, 2.f, -1.f);
  EXPECT_EQ(falling.GetMin(), 0.f);
  EXPECT_EQ(falling.GetMax(), 2.f);
  for (const StepCase c : {StepCase{0.f, 2.f}, {0.5f, 1.f}, {1.f, 0.f}})
    EXPECT_EQ(falling.ToPlain(c.normalized), c.plain) << c.normalized;
  EXPECT_EQ(falling.ToNormalized(2.f), 0.f);
  // Normalised 0 is the start, and so is the stored plain value.
  EXPECT_EQ(falling.GetNormalized(), 0.f);
  EXPECT_EQ(falling.GetPlain(), 2.f);
}

TEST(ModuleParamStepped, SingleStepAndZeroCountStayFinite) {
  ModuleParam single("One", 1u, 5.f, 1.f);
  EXPECT_EQ(single.GetMin(), 5.f);
  EXPECT_EQ(single.GetMax(), 5.f);
  EXPECT_EQ(single.ToNormalized(5.f), 0.f);
  EXPECT_EQ(single.ToPlain(1.f), 5.f);

  ModuleParam none("None", 0u, 3.f, 1.f);
  EXPECT_EQ(none.GetStepCount(), 1.f);
  EXPECT_EQ(none.GetMax(), 3.f) << "a count of 0 counts as 1, not as 2^32 steps";
  EXPECT_EQ(none.ToPlain(0.7f), 3.f);
  EXPECT_EQ(none.ToNormalized(3.f), 0.f);

  // No number picks the start, never an arbitrary step.
  EXPECT_EQ(ModuleParam("Mode", 3u, 0.f, 1.f).ToPlain(kNaN), 0.f);
}

TEST(ModuleParamMapping, ReversedMappingRunsFromTheTop) {
  ModuleParam reversed("Freq", 4, 20.f, 20000.f, 3.f);
  reversed.Configure(4, 20.f, 20000.f, 3.f, 0.5f, true);
  const ModuleParam forward("Freq", 4, 20.f, 20000.f, 3.f);
  EXPECT_FLOAT_EQ(reversed.ToPlain(0.f), forward.ToPlain(1.f));
  EXPECT_FLOAT_EQ(reversed.ToPlain(0.f), 20000.f);
  EXPECT_NEAR(reversed.ToNormalized(reversed.ToPlain(0.f)), 0.f, 1e-6);
  for (const float x : {0.1f, 0.25f, 0.5f, 0.9f}) {
    EXPECT_FLOAT_EQ(reversed.ToPlain(x), forward.ToPlain(1.f - x)) << x;
    EXPECT_NEAR(reversed.ToNormalized(reversed.ToPlain(x)), x, 1e-5) << x;
  }
}

TEST(ModuleParamMapping, ModulatedValueIsClampedToTheRange) {
  ModuleParam cutoff("Cutoff", 4, 20.f, 20000.f, 3.f);
  cutoff.SetNormalized(0.8f);
  EXPECT_FLOAT_EQ(cutoff.GetModulated(0.1f), cutoff.ToPlain(0.9f));
  EXPECT_FLOAT_EQ(cutoff.GetModulated(0.5f), cutoff.ToPlain(1.f));
  EXPECT_FLOAT_EQ(cutoff.GetModulated(-2.f), cutoff.ToPlain(0.f));
  EXPECT_FLOAT_EQ(cutoff.GetModulated(kNaN), cutoff.ToPlain(0.f));
  EXPECT_FLOAT_EQ(cutoff.ToPlain(0.f), 20.f);
}

TEST(ModuleParamMapping, UnknownKindsAreRefused) {
  for (const int32_t kind : {17, 18, 40, -1}) {
    SCOPED_TRACE(kind);
    try {
      ModuleParam("Bad", kind, 0.f, 1.f, 1.f);
      ADD_FAILURE() << "no exception";
    } catch (const CException& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Potard Mapping not found.", 0), 0u) << e.what();
    }
  }
  // A failed Configure leaves the parameter as it was.
  ModuleParam param("Keep", 1, 0.f, 10.f, 1.f);
  EXPECT_THROW(param.Configure(17, 5.f, 6.f, 1.f, 0.5f, true), CException);
  EXPECT_EQ(param.GetKind(), 1);
  EXPECT_EQ(param.GetMax(), 10.f);
  EXPECT_FLOAT_EQ(param.ToPlain(0.5f), 5.f);
}

TEST(ModuleParam, ConversionsAreLazyAndCached) {
  ModuleParam level("Level", 1, 0.f, 10.f, 1.f);
  EXPECT_EQ(level.GetState(), ModuleParam::kBothCurrent);
  EXPECT_EQ(level.GetPlain(), 0.f);
  level.SetNormalized(0.25f);
  EXPECT_EQ(level.GetState(), ModuleParam::kNormalizedWritten);
  EXPECT_FLOAT_EQ(level.GetPlain(), 2.5f);
  EXPECT_EQ(level.GetState(), ModuleParam::kBothCurrent);
  level.SetPlain(7.5f);
  EXPECT_EQ(level.GetState(), ModuleParam::kPlainWritten);
  EXPECT_FLOAT_EQ(level.GetNormalized(), 0.75f);
  EXPECT_EQ(level.GetState(), ModuleParam::kBothCurrent);

  // A move keeps the mapping; the moved-from name is all that goes.
  ModuleParam moved(std::move(level));
  EXPECT_EQ(moved.GetName(), "Level");
  EXPECT_FLOAT_EQ(moved.ToPlain(0.5f), 5.f);
}

TEST(ModuleParam, WriteRuleRaisesFlagsOnlyForRealChanges) {
  ModuleParam param("Gain", 1, 0.f, 2.f, 1.f);
  uint8_t flag = 0;
  bool any = false;
  EXPECT_TRUE(WriteNormalized(param, flag, any, 0.f)); // equal to the initial value
  EXPECT_EQ(flag, 0);
  EXPECT_FALSE(any);
  EXPECT_FALSE(WriteNormalized(param, flag, any, kNaN));
  EXPECT_FALSE(WriteNormalized(param, flag, any, std::numeric_limits<float>::infinity()));
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(param.GetNormalized(), 0.f) << "a non-finite write keeps the old value";
  EXPECT_TRUE(WriteNormalized(param, flag, any, 0.5f));
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(any);
  // Plain writes compare plain values: 1.0 is the plain value of 0.5.
  flag = 0;
  any = false;
  EXPECT_TRUE(WritePlain(param, flag, any, 1.f));
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(WritePlain(param, flag, any, 1.5f));
  EXPECT_EQ(flag, 1);
  // A raised flag stays raised, and the writes still set the any-changed flag.
  any = false;
  EXPECT_TRUE(WritePlain(param, flag, any, 1.5f));
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(any);
}

// --- block forms -----------------------------------------------------------------------------

bool SameFloat(float a, float b) {
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b);
  return a == b || std::fabs(a - b) <= 4.f * std::numeric_limits<float>::epsilon() * std::max(std::fabs(a), std::fabs(b));
}

// The mappings' block forms agree with their per-value forms to a few units in the last place
// of the 0..1 shape, which the range then scales. A negative span asks for equality.
bool SamePlain(float a, float b, float span) {
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b);
  if (span < 0.f)
    return a == b;
  return std::fabs(a - b) <= 2e-6f * (span + std::fabs(b));
}

std::vector<float> Positions(uint32_t count) {
  std::vector<float> values(count);
  for (uint32_t i = 0; i < count; ++i)
    values[i] = -0.2f + 1.4f * static_cast<float>(i) / static_cast<float>(count - 1);
  values[3] = kNaN;
  values[5] = 0.f;
  values[7] = 1.f;
  return values;
}

TEST(ModuleParamBlock, ToPlainBlockMatchesToPlainForEveryKind) {
  struct Kind {
    const char* name;
    ModuleParam param;
  };
  std::vector<Kind> kinds;
  kinds.push_back({"identity", ModuleParam("Id")});
  kinds.push_back({"stepped3", ModuleParam("S", 3u, 0.f, 1.f)});
  kinds.push_back({"stepped24", ModuleParam("S", 24u, 1.f, 1.f)});
  ModuleParam falling("S");
  falling.SetStepped(5, 4.f, -0.5f);
  kinds.push_back({"steppedFalling", falling});
  const float curves[17] = {1, 1, 2, 3, 3, 3, 2, 2, 1, 1, 1, 1, 2, 1, 0.4f, 0.25f, 440};
  for (int32_t kind = 1; kind <= 16; ++kind) {
    for (const bool reversed : {false, true}) {
      ModuleParam param("M", kind, kind == 15 ? 0.25f : -3.f, kind == 15 ? 0.5f : 12.f, curves[kind]);
      param.Configure(kind, kind == 15 ? 0.25f : -3.f, kind == 15 ? 0.5f : 12.f, curves[kind], 0.5f, reversed);
      kinds.push_back({reversed ? "mappedReversed" : "mapped", param});
    }
  }
  const std::vector<float> source = Positions(67); // a tail after the groups of four
  for (const Kind& k : kinds) {
    SCOPED_TRACE(std::string(k.name) + " kind " + std::to_string(k.param.GetKind()));
    std::vector<float> block(source.size(), 123.f);
    k.param.ToPlainBlock(block.data(), source.data(), static_cast<uint32_t>(source.size()));
    const bool exact = k.param.GetKind() == ModuleParam::kIdentity || k.param.GetKind() == ModuleParam::kStepped;
    const float span = exact ? -1.f : std::fabs(k.param.GetMax() - k.param.GetMin());
    for (size_t i = 0; i < source.size(); ++i)
      EXPECT_PRED3(SamePlain, block[i], k.param.ToPlain(source[i]), span) << "value " << i << " from " << source[i];
    // In place gives the same.
    std::vector<float> inPlace = source;
    k.param.ToPlainBlock(inPlace.data(), inPlace.data(), static_cast<uint32_t>(inPlace.size()));
    for (size_t i = 0; i < source.size(); ++i)
      EXPECT_PRED2(SameFloat, inPlace[i], block[i]) << "value " << i;
  }
}

// A modulation channel with its header float just before the first sample.
struct ModChannel {
  explicit ModChannel(uint32_t frames, float header) : storage(frames + 4, 0.f) { storage[3] = header; }
  float* Samples() { return storage.data() + 4; }
  std::vector<float> storage;
};

TEST(ModuleParamBlock, FillModulatedFollowsAnActiveChannelOnly) {
  constexpr uint32_t kFrames = 44;
  ModuleParam cutoff("Cutoff", 4, 20.f, 20000.f, 3.f);
  cutoff.SetNormalized(0.5f);
  const float plain = cutoff.GetPlain();

  ModChannel active(kFrames, 1.f);
  ModChannel idle(kFrames, 0.f);
  for (uint32_t i = 0; i < kFrames; ++i)
    active.Samples()[i] = idle.Samples()[i] = -0.7f + 0.035f * static_cast<float>(i);
  active.Samples()[9] = kNaN;
  float* inputs[] = {nullptr, active.Samples(), idle.Samples()};
  ProcessContext context;
  context.mInputs = inputs;
  context.mNbInputs = 3;
  context.mNbFrames = kFrames;

  std::vector<float> out(kFrames);
  for (const uint32_t input : {0u, 2u, 3u, 7u}) {
    SCOPED_TRACE(input);
    std::fill(out.begin(), out.end(), -1.f);
    cutoff.FillModulated(context, input, out.data());
    for (const float v : out)
      EXPECT_EQ(v, plain);
    EXPECT_EQ(cutoff.GetModulatedNormalized(context, input), 0.5f);
  }

  cutoff.FillModulated(context, 1, out.data());
  for (uint32_t i = 0; i < kFrames; ++i) {
    const float x = 0.5f + active.Samples()[i];
    const float clamped = x > 0.f ? std::min(x, 1.f) : 0.f;
    EXPECT_PRED3(SamePlain, out[i], cutoff.ToPlain(clamped), 20000.f) << i;
  }
  EXPECT_FLOAT_EQ(out[9], 20.f) << "a NaN sample gives the plain value of 0";
  EXPECT_FLOAT_EQ(out[0], 20.f) << "0.5 - 0.7 clamps to 0";
  EXPECT_GT(out[30], out[20]) << "each frame follows its sample";
  EXPECT_FLOAT_EQ(cutoff.GetModulatedNormalized(context, 1), 0.f);
}

TEST(AlignedFloatBuffer, StaysAlignedAndZeroFillsGrowth) {
  AlignedFloatBuffer buffer;
  EXPECT_TRUE(buffer.Empty());
  buffer.Resize(5);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Data()) % 16, 0u);
  for (const float v : buffer)
    EXPECT_EQ(v, 0.f);
  for (size_t i = 0; i < 5; ++i)
    buffer[i] = static_cast<float>(i + 1);

  buffer.Resize(2); // shrink: only the end moves
  EXPECT_EQ(buffer.Size(), 2u);
  EXPECT_EQ(buffer.Capacity(), 5u);
  buffer.Resize(5); // regrow within capacity: zeros, not the old values
  EXPECT_EQ(buffer[1], 2.f);
  EXPECT_EQ(buffer[2], 0.f);
  EXPECT_EQ(buffer[4], 0.f);

  buffer[4] = 9.f;
  buffer.Resize(6); // past capacity: max(6, 5 + 2) = 7
  EXPECT_EQ(buffer.Capacity(), 7u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Data()) % 16, 0u);
  EXPECT_EQ(buffer[0], 1.f);
  EXPECT_EQ(buffer[4], 9.f);
  EXPECT_EQ(buffer[5], 0.f);
  buffer.Resize(100);
  EXPECT_EQ(buffer.Capacity(), 100u);
  EXPECT_EQ(buffer[99], 0.f);

  buffer.Reallocate(3);
  EXPECT_EQ(buffer.Size(), 3u);
  EXPECT_EQ(buffer.Capacity(), 3u);
  EXPECT_EQ(buffer[2], 0.f);
  EXPECT_EQ(buffer[0], 1.f);

  AlignedFloatBuffer copy(buffer);
  AlignedFloatBuffer moved(std::move(buffer));
  EXPECT_TRUE(buffer.Empty()); // NOLINT: moved-from is empty by contract
  EXPECT_EQ(copy[0], 1.f);
  EXPECT_EQ(moved[0], 1.f);
  EXPECT_NE(copy.Data(), moved.Data());
  moved.Release();
  EXPECT_EQ(moved.Capacity(), 0u);

  try {
    moved.Resize(AlignedFloatBuffer::kMaxSize + 1);
    ADD_FAILURE() << "no exception";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "vector too long");
  }
}

TEST(AlignedFloatBuffer, FillConstantAndAreas) {
  std::vector<float> out(11, -1.f);
  const float value = 0.25f;
  EXPECT_EQ(FillConstant(out.data(), 10, &value), out.data() + 10);
  for (size_t i = 0; i < 10; ++i)
    EXPECT_EQ(out[i], 0.25f);
  EXPECT_EQ(out[10], -1.f);
  const float zero = 0.f;
  FillConstant(out.data(), 7, &zero);
  EXPECT_EQ(out[6], 0.f);
  EXPECT_EQ(out[7], 0.25f);

  AlignedFloatBuffer work(3 * 48);
  BufferAreas areas(work.Data(), work.Size(), 48);
  EXPECT_EQ(areas.Next(), work.Data());
  EXPECT_EQ(areas.Next(), work.Data() + 48);
  EXPECT_EQ(areas.Next(), work.Data() + 96);
  EXPECT_EQ(areas.Next(), nullptr) << "no area past the end";
}

} // namespace
} // namespace Norvane::dsp
