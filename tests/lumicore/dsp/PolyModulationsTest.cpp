// The routing matrix in both instances (8 x 30 at control rate, the 16 x 16 patch bay at audio
// rate): route parameters, markers, incremental recomputation (proved with sentinels), voices,
// and the allocation-free audio path.

#include "dsp/PolyModulations.h"

#include "tests/lumicore/dsp/DenormalFlushScope.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace Norvane::dsp {
namespace {

constexpr uint32_t kFrames = 48;
constexpr float kSentinel = 9.f;

template <class M>
constexpr ModulationSetup SetupOf() {
  return M::kAudioRate ? kPatchBaySetup : kModulationMatrixSetup;
}

template <class M>
std::string ParamName(M& matrix, uint32_t index) {
  char buffer[256];
  ParamNameWriter writer(buffer, sizeof(buffer));
  matrix.GetParameterName(index, writer);
  return std::string(writer.GetText());
}

template <class M>
class PolyModulationsTest : public ::testing::Test {
protected:
  static constexpr uint32_t S = M::kSources;
  static constexpr uint32_t D = M::kDestinations;
  static constexpr uint32_t P = M::kRoutes;
  // A voice, per-voice sources that no instance recomputes unasked in the 8 x 30 matrix, and
  // per-voice destinations in both.
  static constexpr uint32_t kVoice = 1;

  PolyModulationsTest() {
    mMatrix.Prepare(48000.f, kFrames);
    mMatrix.SetVoiceActive(kVoice, true);
    mContext.mNbFrames = kFrames;
  }

  void Block(uint32_t frames = kFrames) {
    mContext.mNbFrames = frames;
    ASSERT_TRUE(RunChild(mMatrix, mContext));
  }
  void SetAmount(uint32_t s, uint32_t d, float amount) { mMatrix.SetParameter(d * S + s, (amount + 1.f) * 0.5f); }
  void SetActivated(uint32_t s, uint32_t d, bool on) { mMatrix.SetParameter(P + d * S + s, on ? 1.f : 0.f); }
  void SetSource(uint32_t s, float value) {
    for (float& x : mMatrix.GetVoiceSourceBuffer(kVoice, s))
      x = value;
    mMatrix.SetSourceChanged(s);
  }
  float Value(uint32_t d) { return mMatrix.GetVoiceDestinationBuffer(kVoice, d)[0]; }
  void Fill(uint32_t d, float value) {
    for (float& x : mMatrix.GetVoiceDestinationBuffer(kVoice, d))
      x = value;
  }
  float& GlobalMarker(uint32_t d) { return mMatrix.GetDestinationBuffer(d).data()[-1]; }
  float VoiceMarker(uint32_t v, uint32_t d) { return mMatrix.GetVoiceDestinationBuffer(v, d).data()[-1]; }
  bool AlwaysChanges(uint32_t s) const { return ((SetupOf<M>().mAlwaysChangingSources >> s) & 1u) != 0; }

  ::Norvane::Test::DenormalFlushScope mFlush;
  M mMatrix{SetupOf<M>()};
  ProcessContext mContext;
};

using Instances = ::testing::Types<ModulationMatrix, PatchBayModulations>;
TYPED_TEST_SUITE(PolyModulationsTest, Instances);

TYPED_TEST(PolyModulationsTest, NewMatrixRoutesNothing) {
  constexpr uint32_t D = TestFixture::D, P = TestFixture::P;
  TypeParam fresh{SetupOf<TypeParam>()};
  EXPECT_EQ(fresh.GetParameterCount(), 2 * P);
  EXPECT_EQ(fresh.GetBufferLength(), TypeParam::kAudioRate ? 44u : 1u) << "buffers exist before Prepare";
  EXPECT_EQ(fresh.GetReferenceVoice(), -1);
  for (uint32_t route = 0; route < P; ++route) {
    ASSERT_EQ(fresh.GetParameter(route), 0.5f) << "amount 0";
    ASSERT_EQ(fresh.GetParameter(P + route), 1.f) << "route on";
  }
  for (TypeParam* matrix : {&fresh, &this->mMatrix}) {
    matrix->Process(this->mContext);
    for (uint32_t d = 0; d < D; ++d) {
      EXPECT_FALSE(matrix->IsDestinationModulated(d));
      EXPECT_EQ(matrix->GetDestinationBuffer(d).data()[-1], 0.f);
      EXPECT_EQ(matrix->GetTotalAmount(d), 0.f);
      for (float x : matrix->GetDestinationBuffer(d))
        ASSERT_EQ(x, 0.f);
      for (uint32_t v = 0; v < TypeParam::kVoices; ++v) {
        ASSERT_EQ(matrix->GetVoiceDestinationBuffer(v, d).data()[-1], 0.f);
        for (float x : matrix->GetVoiceDestinationBuffer(v, d))
          ASSERT_EQ(x, 0.f);
      }
    }
  }
}

TYPED_TEST(PolyModulationsTest, SwitchedOffRouteKeepsItsAmountForLater) {
  this->SetSource(2, 0.5f);
  this->SetActivated(2, 0, false);
  this->SetAmount(2, 0, 0.8f);
  this->Block();
  EXPECT_NEAR(this->mMatrix.GetParameter(0 * TestFixture::S + 2), 0.9f, 1e-6f) << "stored";
  EXPECT_EQ(this->VoiceMarker(TestFixture::kVoice, 0), 0.f);
  EXPECT_FALSE(this->mMatrix.IsDestinationModulated(0));
  EXPECT_EQ(this->Value(0), 0.f);

  this->SetActivated(2, 0, true);
  EXPECT_EQ(this->Value(0), 0.f) << "applied at the next Process";
  this->Block();
  EXPECT_TRUE(this->mMatrix.IsDestinationModulated(0));
  EXPECT_FLOAT_EQ(this->Value(0), 0.4f);
}

TYPED_TEST(PolyModulationsTest, MarkerFollowsTheNonZeroRoutes) {
  this->SetSource(2, 1.f);
  this->SetSource(3, 1.f);
  this->SetAmount(2, 0, 0.5f);
  this->SetAmount(3, 0, -0.25f);
  this->Block();
  EXPECT_EQ(std::bit_cast<uint32_t>(this->GlobalMarker(0)), 0x3F9E0610u);
  for (uint32_t v = 0; v < TypeParam::kVoices; ++v)
    EXPECT_EQ(std::bit_cast<uint32_t>(this->VoiceMarker(v, 0)), 0x3F9E0610u) << "voice " << v << ", active or not";
  EXPECT_FLOAT_EQ(this->Value(0), 0.25f);

  this->SetActivated(2, 0, false);
  this->Block();
  EXPECT_TRUE(this->mMatrix.IsDestinationModulated(0)) << "source 3 still feeds it";
  EXPECT_FLOAT_EQ(this->Value(0), -0.25f);
  this->SetActivated(3, 0, false);
  this->Block();
  EXPECT_FALSE(this->mMatrix.IsDestinationModulated(0));
  EXPECT_EQ(this->GlobalMarker(0), 0.f);
  EXPECT_EQ(this->VoiceMarker(TestFixture::kVoice, 0), 0.f);
  EXPECT_EQ(this->Value(0), 0.f);
}

TYPED_TEST(PolyModulationsTest, OnlyTheExactMarkerMeansModulated) {
  this->SetAmount(2, 4, 0.5f);
  this->Block();
  ASSERT_TRUE(this->mMatrix.IsDestinationModulated(4));
  float& marker = this->GlobalMarker(4);
  for (float other : {std::nextafter(kModulationMarker, 2.f), std::nextafter(kModulationMarker, 0.f), 1.f,
                      -kModulationMarker, std::numeric_limits<float>::quiet_NaN()}) {
    marker = other;
    EXPECT_FALSE(this->mMatrix.IsDestinationModulated(4)) << other;
  }
  marker = 1.23456f;
  EXPECT_TRUE(this->mMatrix.IsDestinationModulated(4));
  EXPECT_FALSE(this->mMatrix.IsDestinationModulated(TestFixture::D)) << "out of range";
}

TYPED_TEST(PolyModulationsTest, ChangedSourceRecomputesOnlyWhatItFeeds) {
  this->SetAmount(2, 0, 0.5f);
  this->SetAmount(3, 1, 0.5f);
  this->SetAmount(2, 8, 0.5f);
  this->SetAmount(2, 8, 0.f); // routed but with amount 0
  this->SetSource(2, 1.f);
  this->SetSource(3, 1.f);
  this->Block();
  this->Block();
  for (uint32_t d : {1u, 8u, 9u})
    this->Fill(d, kSentinel);

  this->SetSource(2, 0.6f);
  this->Block();
  EXPECT_FLOAT_EQ(this->Value(0), 0.3f);
  EXPECT_EQ(this->Value(8), kSentinel) << "fed with amount 0";
  EXPECT_EQ(this->Value(9), kSentinel) << "not fed";
  if (this->AlwaysChanges(3))
    EXPECT_FLOAT_EQ(this->Value(1), 0.5f) << "source 3 changes every block";
  else
    EXPECT_EQ(this->Value(1), kSentinel) << "fed by an unchanged source";
}

TYPED_TEST(PolyModulationsTest, NewFrameCountRecomputesEverything) {
  this->SetAmount(2, 0, 0.5f);
  this->Block();
  this->Fill(9, kSentinel);
  this->Block();
  EXPECT_EQ(this->Value(9), kSentinel);
  this->Block(44);
  const auto data = this->mMatrix.GetVoiceDestinationBuffer(TestFixture::kVoice, 9);
  for (uint32_t k = 0; k < data.size(); ++k) {
    // At audio rate only the block's frames are computed.
    const bool computed = !TypeParam::kAudioRate || k < 44;
    EXPECT_EQ(data[k], computed ? 0.f : kSentinel) << "frame " << k;
  }
}

TYPED_TEST(PolyModulationsTest, NonFiniteWritesChangeNothing) {
  constexpr uint32_t P = TestFixture::P;
  this->SetSource(2, 1.f);
  this->SetAmount(2, 0, 0.5f);
  this->Block();
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    this->mMatrix.SetParameter(2, bad);
    this->mMatrix.SetParameter(P + 2, bad);
    this->mMatrix.SetRouteAmount(2, bad);
    this->SetSource(2, 1.f);
    this->Block();
    EXPECT_EQ(this->mMatrix.GetRouteAmount(2), 0.5f);
    EXPECT_EQ(this->mMatrix.GetParameter(P + 2), 1.f) << "still on";
    EXPECT_TRUE(this->mMatrix.IsDestinationModulated(0));
    EXPECT_EQ(this->Value(0), 0.5f);
    EXPECT_EQ(this->mMatrix.GetTotalAmount(0), 0.5f);
  }
}

TYPED_TEST(PolyModulationsTest, AudioPathAllocatesNothing) {
  for (uint32_t v = 0; v < TypeParam::kVoices; ++v)
    this->mMatrix.SetVoiceActive(v, true);
  this->mMatrix.SetReferenceVoice(0);
  for (uint32_t d = 0; d < TestFixture::D; ++d)
    this->SetAmount(d % TestFixture::S, d, 0.5f);
  this->Block();
  ::Norvane::Test::AllocationScope scope;
  for (uint32_t block = 0; block < 10000; ++block) {
    const uint32_t s = block % TestFixture::S;
    this->SetAmount(s, block % TestFixture::D, (block & 1) != 0 ? 0.25f : -0.5f);
    this->SetActivated(s, (block + 3) % TestFixture::D, (block & 2) != 0);
    this->SetSource(s, static_cast<float>(block % 10) * 0.1f);
    this->mMatrix.UpdateParameters(this->mContext);
    this->mMatrix.Process(this->mContext);
  }
  EXPECT_EQ(scope.Count(), 0);
}

TEST(PolyModulationsNames, BothInstances) {
  ModulationMatrix matrix(kModulationMatrixSetup);
  PatchBayModulations patchBay(kPatchBaySetup);
  EXPECT_EQ(ParamName(matrix, 0), "Modulations_Dst1_Src1_Amount");
  EXPECT_EQ(ParamName(matrix, 9), "Modulations_Dst2_Src2_Amount");
  EXPECT_EQ(ParamName(matrix, 239), "Modulations_Dst30_Src8_Amount");
  EXPECT_EQ(ParamName(matrix, 240), "Modulations_Dst1_Src1_Activated");
  EXPECT_EQ(ParamName(matrix, 480), "");
  EXPECT_EQ(ParamName(patchBay, 0), "Modulations_Dst1_Src1_Amount");
  EXPECT_EQ(ParamName(patchBay, 17), "Modulations_Dst2_Src2_Amount");
  EXPECT_EQ(ParamName(patchBay, 511), "Modulations_Dst16_Src16_Activated");
  ModulationMatrix unnamed(kModulationMatrixSetup, "");
  EXPECT_EQ(ParamName(unnamed, 241), "Dst1_Src2_Activated");
  EXPECT_EQ(matrix.GetParameter(480), 0.f);
}

// ---- The patch bay at audio rate

TEST(PatchBayModulations, RoutesSumSampleBySample) {
  ::Norvane::Test::DenormalFlushScope flush;
  PatchBayModulations bay(kPatchBaySetup);
  bay.Prepare(48000.f, kFrames);
  bay.SetVoiceActive(0, true);
  bay.SetVoiceActive(1, true);
  bay.SetParameter(4 * 16 + 2, 0.75f);  // band 3 -> 5 at +0.5
  bay.SetParameter(4 * 16 + 7, 0.375f); // band 8 -> 5 at -0.25
  for (uint32_t v = 0; v < 2; ++v) {
    for (uint32_t k = 0; k < kFrames; ++k) {
      bay.GetVoiceSourceBuffer(v, 2)[k] = std::sin(0.1f * static_cast<float>(k + 7 * v));
      bay.GetVoiceSourceBuffer(v, 7)[k] = static_cast<float>(k) / kFrames - 0.5f * static_cast<float>(v);
    }
  }
  ProcessContext context;
  context.mNbFrames = kFrames;
  bay.Process(context);
  for (uint32_t v = 0; v < 2; ++v) {
    const auto out = bay.GetVoiceDestinationBuffer(v, 4);
    ASSERT_EQ(out.size(), kFrames);
    for (uint32_t k = 0; k < kFrames; ++k) {
      const float expected = 0.5f * bay.GetVoiceSourceBuffer(v, 2)[k] + -0.25f * bay.GetVoiceSourceBuffer(v, 7)[k];
      EXPECT_FLOAT_EQ(out[k], expected) << "voice " << v << " frame " << k;
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out.data()) % 16, 0u) << "audio-rate data is 16-byte aligned";
  }
}

TEST(PatchBayModulations, NewBlockSizeKeepsTheRoutes) {
  ::Norvane::Test::DenormalFlushScope flush;
  PatchBayModulations bay(kPatchBaySetup);
  bay.Prepare(48000.f, kFrames);
  bay.SetVoiceActive(0, true);
  bay.SetParameter(3 * 16 + 3, 1.f);
  ProcessContext context;
  context.mNbFrames = kFrames;
  bay.Process(context);
  ASSERT_TRUE(bay.IsDestinationModulated(3));

  bay.Prepare(96000.f, 96);
  EXPECT_EQ(bay.GetBufferLength(), 96u);
  EXPECT_EQ(bay.GetVoiceSourceBuffer(0, 3).size(), 96u);
  EXPECT_TRUE(bay.IsDestinationModulated(3));
  EXPECT_EQ(bay.GetVoiceDestinationBuffer(0, 3).data()[-1], kModulationMarker);
  bay.GetVoiceSourceBuffer(0, 3)[0] = 0.5f; // the first value only
  context.mNbFrames = 96;
  bay.Process(context);
  EXPECT_EQ(bay.GetVoiceDestinationBuffer(0, 3)[0], 0.5f);
  EXPECT_EQ(bay.GetVoiceDestinationBuffer(0, 3)[95], 0.f);
  // A block longer than the buffers computes the buffers and no further.
  context.mNbFrames = 200;
  bay.Process(context);
  EXPECT_EQ(bay.GetVoiceDestinationBuffer(0, 3)[0], 0.5f);
}

// ---- Voices of the 8 x 30 matrix

class ModulationMatrixVoices : public ::testing::Test {
protected:
  ModulationMatrixVoices() {
    mMatrix.Prepare(48000.f, kFrames);
    mContext.mNbFrames = kFrames;
  }
  void Block() { mMatrix.Process(mContext); }
  void SetAmount(uint32_t s, uint32_t d, float amount) { mMatrix.SetParameter(d * 8 + s, (amount + 1.f) * 0.5f); }
  void SetVoiceSource(uint32_t v, uint32_t s, float value) {
    mMatrix.GetVoiceSourceBuffer(v, s)[0] = value;
    mMatrix.SetSourceChanged(s);
  }
  void SetGlobalSource(uint32_t s, float value) {
    mMatrix.GetSourceBuffer(s)[0] = value;
    mMatrix.SetSourceChanged(s);
  }
  float Global(uint32_t d) { return mMatrix.GetDestinationBuffer(d)[0]; }
  float Voice(uint32_t v, uint32_t d) { return mMatrix.GetVoiceDestinationBuffer(v, d)[0]; }

  ::Norvane::Test::DenormalFlushScope mFlush;
  ModulationMatrix mMatrix{kModulationMatrixSetup};
  ProcessContext mContext;
};

TEST_F(ModulationMatrixVoices, GlobalDestinationsFollowTheReferenceVoice) {
  // Destination 2 is global, source 3 per-voice.
  SetAmount(3, 2, 1.f);
  mMatrix.SetVoiceActive(4, true);
  mMatrix.SetVoiceActive(9, true);
  SetVoiceSource(4, 3, 0.25f);
  SetVoiceSource(9, 3, 0.5f);
  SetGlobalSource(3, 0.125f);
  Block();
  EXPECT_EQ(Global(2), 0.125f) << "no reference voice: the source's global buffer";
  mMatrix.SetReferenceVoice(4);
  EXPECT_EQ(Global(2), 0.25f) << "at once";
  mMatrix.SetReferenceVoice(9);
  EXPECT_EQ(Global(2), 0.5f);
  mMatrix.SetReferenceVoice(57); // not a voice: ignored
  EXPECT_EQ(mMatrix.GetReferenceVoice(), 9);
  mMatrix.SetReferenceVoice(-1);
  EXPECT_EQ(Global(2), 0.125f);
  EXPECT_EQ(Voice(4, 2), 0.f) << "global destinations are not computed per voice";
}

TEST_F(ModulationMatrixVoices, DeactivatedVoicesHoldZeros) {
  SetAmount(2, 0, 0.5f); // per-voice source -> per-voice destination
  SetAmount(5, 1, 1.f);  // global source -> per-voice destination
  mMatrix.SetVoiceActive(6, true);
  SetVoiceSource(6, 2, 0.8f);
  SetVoiceSource(7, 2, 0.8f); // voice 7 stays inactive
  SetGlobalSource(5, 0.4f);
  Block();
  EXPECT_FLOAT_EQ(Voice(6, 0), 0.4f);
  EXPECT_FLOAT_EQ(Voice(6, 1), 0.4f);
  EXPECT_EQ(Voice(7, 0), 0.f) << "inactive voices are never computed";

  mMatrix.SetVoiceActive(6, false);
  EXPECT_FALSE(mMatrix.IsVoiceActive(6));
  EXPECT_EQ(mMatrix.GetVoiceSourceBuffer(6, 2)[0], 0.f);
  EXPECT_EQ(Voice(6, 0), 0.f);
  EXPECT_EQ(Voice(6, 1), 0.f);
  EXPECT_EQ(mMatrix.GetVoiceDestinationBuffer(6, 0).data()[-1], kModulationMarker) << "markers stay";
  EXPECT_EQ(mMatrix.GetSourceBuffer(5)[0], 0.4f) << "global sources stay";

  mMatrix.GetVoiceSourceBuffer(6, 2)[0] = 0.6f;
  mMatrix.SetVoiceActive(6, true);
  EXPECT_FLOAT_EQ(Voice(6, 0), 0.3f) << "recomputed at once";
  EXPECT_FLOAT_EQ(Voice(6, 1), 0.4f);
}

TEST_F(ModulationMatrixVoices, PressureSourceMovesBetweenGlobalAndPerVoice) {
  SetAmount(5, 0, 1.f);
  mMatrix.SetVoiceActive(1, true);
  SetGlobalSource(5, 0.7f);
  SetVoiceSource(1, 5, 0.3f);
  Block();
  EXPECT_FLOAT_EQ(Voice(1, 0), 0.7f) << "source 5 starts global";

  mMatrix.SetSourceGlobal(5, false);
  EXPECT_EQ(mMatrix.GetSourceBuffer(5)[0], 0.f) << "the global buffer is cleared";
  EXPECT_EQ(mMatrix.GetChangedSources() & (1u << 5), 1u << 5);
  Block();
  EXPECT_FLOAT_EQ(Voice(1, 0), 0.3f) << "the voice's own buffer";

  SetGlobalSource(5, 0.9f);
  mMatrix.SetSourceGlobal(5, true);
  EXPECT_EQ(mMatrix.GetSourceBuffer(5)[0], 0.f);
  SetGlobalSource(5, 0.2f);
  Block();
  EXPECT_FLOAT_EQ(Voice(1, 0), 0.2f);
  const uint32_t changed = mMatrix.GetChangedSources();
  mMatrix.SetSourceGlobal(5, true); // already global: nothing
  EXPECT_EQ(mMatrix.GetChangedSources(), changed);
}

TEST_F(ModulationMatrixVoices, TotalAmountCountsOnlyRoutesThatAreOn) {
  const float amounts[8] = {0.5f, -0.25f, 0.125f, 0.f, 1.f, -1.f, 0.75f, 0.0625f};
  for (uint32_t s = 0; s < 8; ++s)
    SetAmount(s, 26, amounts[s]);
  EXPECT_FLOAT_EQ(mMatrix.GetTotalAmount(26), 1.1875f);
  mMatrix.SetParameter(240 + 26 * 8 + 4, 0.f);
  EXPECT_FLOAT_EQ(mMatrix.GetTotalAmount(26), 0.1875f);
  EXPECT_EQ(mMatrix.GetTotalAmount(30), 0.f);
}

} // namespace
} // namespace Norvane::dsp
