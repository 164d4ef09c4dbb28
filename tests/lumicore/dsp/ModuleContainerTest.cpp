#include "dsp/AlignedFloatBuffer.h"
#include "dsp/ModuleContainer.h"
#include "dsp/Observable.h"
#include "dsp/Smoothers.h"
#include "dsp/UnitModule.h"

#include "basictools/CException.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Norvane::dsp {
namespace {

using std::string_view_literals::operator""sv;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Construction and destruction order of the fixture modules.
std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

// A gain stage: out = in x smoothed gain, where the gain follows "Gain" (0..2) under the
// modulation input 1; "Mode" is a three-step switch and "Trim" an identity parameter.
class GainStage : public UnitModule {
public:
  static constexpr uint32_t kParamCount = 3;
  static constexpr std::array kNames = {"Gain"sv, "Mode"sv, "Trim"sv};

  explicit GainStage(std::string name) : UnitModule(std::move(name), 2, 1, kNames) {
    mParams[0] = ModuleParam("Gain", 1, 0.f, 2.f, 1.f);
    mParams[1] = ModuleParam("Mode", 3u, 0.f, 1.f);
    Journal().push_back("construct " + mName);
  }
  ~GainStage() override { Journal().push_back("destroy " + mName); }

  void OnPrepare(float sampleRate, uint32_t blockSize) override {
    mPreparedRate = sampleRate;
    mPreparedBlock = blockSize;
    mSmoother.SetSampleRate(sampleRate);
    mGains.Resize(blockSize);
    mTargets.Resize(blockSize);
  }
  void OnReset(bool) override { ++mResets; }
  bool UpdateParameters(ProcessContext&) override {
    ++mUpdates;
    if (mChanged[0] != 0) {
      const float gain = mParams[0].GetPlain();
      if (mFirstBlock)
        mSmoother.Jump(gain);
      else
        mSmoother.SetTarget(gain);
    }
    return mAcceptUpdate;
  }
  bool Process(ProcessContext& context) override {
    ++mProcessed;
    const uint32_t frames = context.mNbFrames;
    mParams[0].FillModulated(context, 1, mTargets.Data());
    mSmoother.ProcessBlock(mGains.Data(), frames);
    for (uint32_t i = 0; i < frames; ++i)
      context.mOutputs[0][i] = context.mInputs[0][i] * mGains[i] * (mTargets[i] > 0.f ? 1.f : 0.f);
    return true;
  }

  float mPreparedRate = 0.f;
  uint32_t mPreparedBlock = 0;
  int mResets = 0;
  int mUpdates = 0;
  int mProcessed = 0;
  bool mAcceptUpdate = true;
  SmootherLPF mSmoother{0.005};
  AlignedFloatBuffer mGains;
  AlignedFloatBuffer mTargets;
};

// Counts the writes a module reports.
class CountingObserver : public IModuleObserver {
public:
  void OnParameterChanged(uint32_t index, float normalized) override {
    ++mCalls;
    mLastIndex = index;
    mLastValue = normalized;
  }
  int mCalls = 0;
  uint32_t mLastIndex = 0;
  float mLastValue = -1.f;
};

// Two unit children ("Child" observable, and an unnamed one), own "Level" (0..10) driving the
// first child's Gain and the second child's Trim, and own "Macro" driving "Level".
class Rack : public ModuleContainer<Observable<GainStage>, GainStage> {
public:
  static constexpr uint32_t kOwnCount = 2;
  static constexpr uint32_t kParamCount = kChildParamCount + kOwnCount;
  static constexpr uint32_t kLevel = kChildParamCount;
  static constexpr uint32_t kMacro = kChildParamCount + 1;

  explicit Rack(std::string name = "Parent")
      : ModuleContainer(std::move(name), 2, 1, [] { return Observable<GainStage>("Child"); },
                        [] { return GainStage(""); }) {
    AddParameter(ModuleParam("Level", 1, 0.f, 10.f, 1.f));
    AddParameter(ModuleParam("Macro"));
    AddLink(0, kOffsets[0] + 0); // Level -> Child_Gain
    AddLink(0, kOffsets[1] + 2); // Level -> Trim of the unnamed child
    AddLink(1, kLevel);          // Macro -> Level
  }

  void OnPrepare(float sampleRate, uint32_t blockSize) override {
    mPreparedRate = sampleRate;
    mPreparedBlock = blockSize;
  }
  void OnReset(bool) override {}
  bool UpdateParameters(ProcessContext&) override { return true; }
  bool Process(ProcessContext& context) override {
    float* outputs[] = {mScratch.data()};
    ProcessContext first = context.WithChannels(context.mInputs, context.mNbInputs, outputs, 1);
    RunChild(GetChild<0>(), first);
    float* chained[] = {mScratch.data(), context.mInputs[1]};
    ProcessContext second = context.WithChannels(chained, 2, context.mOutputs, context.mNbOutputs);
    RunChild(GetChild<1>(), second);
    return true;
  }
  ChildSetup GetChildSetup(float sampleRate, uint32_t blockSize) override {
    return ChildSetup{blockSize * 2, sampleRate / 2};
  }

  float mPreparedRate = 0.f;
  uint32_t mPreparedBlock = 0;
  std::array<float, 256> mScratch{};
};

// An unnamed container around a Rack, so that names start at the Rack.
class Outer : public ModuleContainer<Rack> {
public:
  Outer() : ModuleContainer("", 2, 1) {}
  void OnPrepare(float, uint32_t) override {}
  void OnReset(bool) override {}
  bool UpdateParameters(ProcessContext&) override { return true; }
  bool Process(ProcessContext& context) override { return RunChild(GetChild<0>(), context); }
};

std::string NameOf(Module& module, uint32_t id) {
  char buffer[256];
  ParamNameWriter writer(buffer, sizeof(buffer), 1);
  module.GetParameterName(id, writer);
  return std::string(writer.GetText());
}

class ModuleContainerTest : public ::testing::Test {
protected:
  void SetUp() override { Journal().clear(); }
  Rack mRack;
  GainStage& First() { return mRack.GetChild<0>(); }
  GainStage& Second() { return mRack.GetChild<1>(); }
};

TEST_F(ModuleContainerTest, IdsRouteToChildrenAndOwnParameters) {
  EXPECT_EQ(Rack::kChildParamCount, 6u);
  EXPECT_EQ(mRack.GetParameterCount(), 8u);
  EXPECT_EQ(Rack::kOffsets[1], 3u);

  EXPECT_TRUE(mRack.SetParameter(1, 0.5f)); // first child's Mode
  EXPECT_EQ(First().GetParameter(1), 0.5f);
  EXPECT_TRUE(mRack.SetParameterPlain(5, 0.75f)); // second child's Trim, by plain value
  EXPECT_EQ(Second().GetParam(2).GetPlain(), 0.75f);
  EXPECT_EQ(mRack.GetParameter(5), 0.75f);
  EXPECT_TRUE(mRack.SetParameter(Rack::kMacro, 0.2f));
  EXPECT_FLOAT_EQ(mRack.GetParameter(Rack::kMacro), 0.2f);

  for (const uint32_t id : {8u, 9u, 1000u, ~0u}) {
    EXPECT_TRUE(mRack.SetParameter(id, 0.9f)) << id;
    EXPECT_TRUE(mRack.SetParameterPlain(id, 0.9f)) << id;
    EXPECT_EQ(mRack.GetParameter(id), 0.f) << id;
  }

  // The records behind ids, through the children.
  EXPECT_EQ(mRack.FindParam(4), &Second().GetParam(1));
  EXPECT_EQ(mRack.FindParam(Rack::kMacro), &mRack.GetParam(1));
  EXPECT_EQ(mRack.FindParam(8), nullptr);

  // A stepped reconfiguration reaches the child that owns the id.
  Outer outer;
  EXPECT_TRUE(outer.SetStepped(4, 5, 10.f, -2.f));
  GainStage& target = outer.GetChild<0>().GetChild<1>();
  EXPECT_EQ(target.GetParam(1).GetKind(), ModuleParam::kStepped);
  EXPECT_EQ(target.GetParam(1).GetMin(), 2.f);
  EXPECT_EQ(target.GetParam(1).GetMax(), 10.f);
  EXPECT_TRUE(target.IsChanged(1));
  EXPECT_FALSE(outer.SetStepped(99, 2, 0.f, 1.f));
}

TEST_F(ModuleContainerTest, NamesComposeFromTheModulePath) {
  Outer outer;
  EXPECT_EQ(NameOf(outer, 0), "Parent_Child_Gain");
  EXPECT_EQ(NameOf(outer, 2), "Parent_Child_Trim");
  EXPECT_EQ(NameOf(outer, 3), "Parent_Gain") << "an unnamed module adds no separator";
  EXPECT_EQ(NameOf(outer, 6), "Parent_Level");
  EXPECT_EQ(NameOf(outer, 7), "Parent_Macro");
  Rack unnamed("");
  EXPECT_EQ(NameOf(unnamed, 0), "Child_Gain");
  EXPECT_EQ(NameOf(unnamed, 7), "Macro");
}

TEST(ParamNameWriter, CutsAtCapacityAndCountsEverything) {
  const std::string longName(300, 'x');
  char buffer[256];
  ParamNameWriter writer(buffer, sizeof(buffer), 1);
  writer.Append(longName);
  EXPECT_EQ(writer.GetLength(), 255u);
  EXPECT_EQ(std::string(buffer), std::string(255, 'x')) << "255 characters and a terminator";
  EXPECT_EQ(writer.GetTotal(), 301u);
  writer.AppendSeparator().AppendNumber(42);
  EXPECT_EQ(writer.GetLength(), 255u);
  EXPECT_EQ(writer.GetTotal(), 304u);

  char small[32];
  ParamNameWriter route(small, sizeof(small));
  route.Append("Dst").AppendNumber(16).AppendSeparator().Append("Src").AppendNumber(255).AppendAmountSuffix();
  EXPECT_EQ(route.GetText(), "Dst16_Src255_Amount");
  ParamNameWriter flag(small, sizeof(small));
  flag.AppendNumber(0).AppendActivatedSuffix();
  EXPECT_EQ(flag.GetText(), "0_Activated");

  // Through a module: the total grows by the full 300 characters.
  const std::array names = {std::string_view(longName)};
  class Long : public UnitModule {
  public:
    explicit Long(std::span<const std::string_view> n) : UnitModule("M", 0, 0, n) {}
    void OnPrepare(float, uint32_t) override {}
    void OnReset(bool) override {}
    bool UpdateParameters(ProcessContext&) override { return true; }
    bool Process(ProcessContext&) override { return true; }
  } module(names);
  ParamNameWriter named(buffer, sizeof(buffer), 1);
  module.GetParameterName(0, named);
  EXPECT_EQ(named.GetLength(), 255u);
  EXPECT_EQ(named.GetTotal(), 1u + 2u + 300u);
  EXPECT_EQ(std::string_view(buffer).substr(0, 4), "M_xx");
}

TEST_F(ModuleContainerTest, NameOfAnUnknownIdIsLoggedAndLeftEmpty) {
  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\naudio_engine debug\n");
  char buffer[256] = "unchanged";
  ParamNameWriter writer(buffer, sizeof(buffer), 1);
  buffer[0] = 'u';
  mRack.GetParameterName(8, writer);
  EXPECT_EQ(writer.GetLength(), 0u);
  EXPECT_EQ(writer.GetTotal(), 1u);
  EXPECT_EQ(buffer[0], 'u') << "nothing written";
  log.Finish();
  EXPECT_TRUE(log.Capture().Contains("ModuleContainer::GetParameterName: paramId 8 out of bounds. Accessing 3 "
                                     "additional parameters but only 2 ModuleParam are initialized"));
  EXPECT_TRUE(log.Capture().Contains("audio_engine"));
}

TEST_F(ModuleContainerTest, LinksFireOnEveryWriteWithNormalisedValues) {
  CountingObserver observer;
  mRack.GetChild<0>().AddObserver(observer);

  mRack.SetParameter(Rack::kLevel, 0.3f);
  EXPECT_EQ(observer.mCalls, 1);
  EXPECT_EQ(First().GetParameter(0), 0.3f);
  EXPECT_EQ(Second().GetParameter(2), 0.3f);
  mRack.SetParameter(Rack::kLevel, 0.3f); // unchanged: the links still fire
  EXPECT_EQ(observer.mCalls, 2);

  // A plain write forwards its normalised equivalent: 5 of 0..10 is 0.5.
  mRack.SetParameterPlain(Rack::kLevel, 5.f);
  EXPECT_EQ(observer.mCalls, 3);
  EXPECT_FLOAT_EQ(observer.mLastValue, 0.5f);
  EXPECT_FLOAT_EQ(Second().GetParameter(2), 0.5f);
  EXPECT_FLOAT_EQ(First().GetParam(0).GetPlain(), 1.f) << "Gain 0..2 at 0.5";

  // A link to another own parameter chains.
  mRack.SetParameter(Rack::kMacro, 0.8f);
  EXPECT_EQ(observer.mCalls, 4);
  EXPECT_FLOAT_EQ(mRack.GetParameter(Rack::kLevel), 0.8f);
  EXPECT_FLOAT_EQ(Second().GetParameter(2), 0.8f);

  // A refused (non-finite) write reaches nobody.
  mRack.SetParameter(Rack::kMacro, kNaN);
  EXPECT_EQ(observer.mCalls, 4);
  EXPECT_FLOAT_EQ(mRack.GetParameter(Rack::kMacro), 0.8f);
}

TEST_F(ModuleContainerTest, EqualAndNonFiniteWritesRaiseNoFlag) {
  mRack.SetParametersChanged(false);
  First().SetParametersChanged(false);
  struct Case {
    uint32_t id;
    float value;
    bool raised;
  };
  // Starting values are 0 (and plain 0).
  const Case cases[] = {{Rack::kMacro, 0.f, false}, {Rack::kMacro, kNaN, false},
                        {Rack::kMacro, std::numeric_limits<float>::infinity(), false}, {Rack::kMacro, 0.4f, true},
                        {1, 0.f, false}, {1, kNaN, false}, {1, 0.6f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " <- " + std::to_string(c.value));
    mRack.SetParametersChanged(false);
    First().SetParametersChanged(false);
    mRack.SetParameter(c.id, c.value);
    const bool raised = c.id == 1 ? First().IsChanged(1) : mRack.IsChanged(1);
    EXPECT_EQ(raised, c.raised);
  }
  // The raised flag stays up over a write back to the old value.
  mRack.SetParameter(1, 0.f);
  EXPECT_TRUE(First().IsChanged(1));

  // A NaN never reaches the stored value, so Prepare cannot carry it into the coefficients.
  mRack.SetParameter(0, 0.25f);
  mRack.SetParameter(0, kNaN);
  mRack.Prepare(48000.f, 32);
  EXPECT_FLOAT_EQ(First().GetParam(0).GetPlain(), 0.5f);
  std::array<float, 4> in{}, out{};
  float* inputs[] = {in.data()};
  float* outputs[] = {out.data()};
  ProcessContext context;
  context.mInputs = inputs;
  context.mNbInputs = 1;
  context.mOutputs = outputs;
  context.mNbOutputs = 1;
  context.mNbFrames = 4;
  ASSERT_TRUE(RunChild(First(), context));
  EXPECT_EQ(First().mSmoother.mTarget, 0.5) << "the coefficients see the last finite value";
}

TEST_F(ModuleContainerTest, PrepareHandsChildrenTheChildSetupAndRaisesEverything) {
  Outer outer;
  Rack& rack = outer.GetChild<0>();
  for (GainStage* child : {static_cast<GainStage*>(&rack.GetChild<0>()), &rack.GetChild<1>()}) {
    child->SetParametersChanged(false);
    child->mFirstBlock = false;
  }
  rack.SetParametersChanged(false);
  rack.mFirstBlock = false;

  outer.Prepare(48000.f, 64);
  EXPECT_EQ(rack.mPreparedRate, 48000.f) << "own OnPrepare gets its own arguments";
  EXPECT_EQ(rack.mPreparedBlock, 64u);
  for (GainStage* child : {static_cast<GainStage*>(&rack.GetChild<0>()), &rack.GetChild<1>()}) {
    EXPECT_EQ(child->mPreparedRate, 24000.f);
    EXPECT_EQ(child->mPreparedBlock, 128u);
    EXPECT_EQ(child->mResets, 1);
    EXPECT_TRUE(child->mFirstBlock);
    for (uint32_t i = 0; i < GainStage::kParamCount; ++i)
      EXPECT_TRUE(child->IsChanged(i)) << i;
  }
  EXPECT_TRUE(rack.mFirstBlock);
  EXPECT_TRUE(outer.mFirstBlock);
  EXPECT_TRUE(rack.IsChanged(0) && rack.IsChanged(1) && rack.IsAnyChanged());

  // Reset(false) restarts the blocks without raising flags; Reset(true) raises them.
  rack.SetParametersChanged(false);
  rack.GetChild<1>().SetParametersChanged(false);
  outer.Reset(false);
  EXPECT_FALSE(rack.IsAnyChanged());
  EXPECT_FALSE(rack.GetChild<1>().IsAnyChanged());
  EXPECT_EQ(rack.GetChild<1>().mResets, 2);
  outer.Reset(true);
  EXPECT_TRUE(rack.IsChanged(0));
  EXPECT_TRUE(rack.GetChild<1>().IsChanged(2));
}

// One block of 4 frames through the rack.
struct Block {
  std::array<float, 4> in{1.f, 1.f, 1.f, 1.f};
  std::array<float, 4> out{};
  float* inputs[2] = {in.data(), nullptr};
  float* outputs[1] = {out.data()};
  ProcessContext Context(uint32_t nbInputs = 1) {
    ProcessContext context;
    context.mInputs = inputs;
    context.mNbInputs = nbInputs;
    context.mOutputs = outputs;
    context.mNbOutputs = 1;
    context.mNbFrames = 4;
    return context;
  }
};

TEST_F(ModuleContainerTest, ProcessedChildrenAreClearedSkippedOnesKeepTheirFlags) {
  mRack.Prepare(44100.f, 4);
  Block block;

  // Processed: flags cleared, first block over.
  ProcessContext context = block.Context();
  EXPECT_TRUE(RunChild(First(), context));
  EXPECT_EQ(First().mProcessed, 1);
  EXPECT_FALSE(First().mFirstBlock);
  EXPECT_FALSE(First().IsAnyChanged());
  EXPECT_FALSE(First().IsChanged(0));

  // Refused update: skipped, keeps everything.
  Second().mAcceptUpdate = false;
  EXPECT_FALSE(RunChild(Second(), context));
  EXPECT_EQ(Second().mUpdates, 1);
  EXPECT_EQ(Second().mProcessed, 0);
  EXPECT_TRUE(Second().mFirstBlock);
  EXPECT_TRUE(Second().IsChanged(2));

  // Too many channels: skipped as well.
  Second().mAcceptUpdate = true;
  ProcessContext wide = block.Context(3);
  EXPECT_FALSE(RunChild(Second(), wide));
  EXPECT_EQ(Second().mProcessed, 0);
  EXPECT_TRUE(Second().mFirstBlock);
  EXPECT_TRUE(Second().IsChanged(0));

  // The changes are applied at the next block that runs it.
  EXPECT_TRUE(RunChild(Second(), context));
  EXPECT_EQ(Second().mProcessed, 1);
  EXPECT_FALSE(Second().IsAnyChanged());
}

TEST_F(ModuleContainerTest, TheRackProcessesItsChildrenInOrder) {
  mRack.Prepare(44100.f, 4);
  mRack.SetParameter(Rack::kLevel, 0.5f); // both gains 1 (0..2), Trim 0.5
  mRack.SetParameter(3, 0.75f);           // second Gain 1.5
  Block block;
  ProcessContext context = block.Context();
  ASSERT_TRUE(RunChild(mRack, context));
  // First block: the smoothers jump, so out = in x 1 x 1.5.
  for (const float v : block.out)
    EXPECT_FLOAT_EQ(v, 1.5f);
  EXPECT_FALSE(mRack.mFirstBlock);
  EXPECT_FALSE(First().mFirstBlock);
  EXPECT_FALSE(Second().mFirstBlock);

  // Then a change glides: the first samples of the next block sit between old and new.
  mRack.SetParameter(3, 0.25f); // second Gain 0.5
  ASSERT_TRUE(RunChild(mRack, context));
  EXPECT_LT(block.out[0], 1.5f);
  EXPECT_GT(block.out[3], 0.5f);
  EXPECT_LT(block.out[3], block.out[0]);
}

TEST(ModuleContainerLifetime, ChildrenAreBuiltLastFirstAndDestroyedFirstFirst) {
  Journal().clear();
  { Rack rack; }
  const std::vector<std::string> expected = {"construct ", "construct Child", "destroy Child", "destroy "};
  EXPECT_EQ(Journal(), expected);
}

struct Liar : GainStage {
  static constexpr uint32_t kParamCount = 4;
  Liar() : GainStage("Liar") {}
};
struct Holder : ModuleContainer<Liar> {
  Holder() : ModuleContainer("H", 0, 0) {}
  void OnPrepare(float, uint32_t) override {}
  void OnReset(bool) override {}
  bool UpdateParameters(ProcessContext&) override { return true; }
  bool Process(ProcessContext&) override { return true; }
};

TEST(ModuleContainerLifetime, MisdeclaredCountsAndLinkLoopsAreRefused) {
  // A child that announces 4 parameters but builds 3 would shift every later id.
  EXPECT_THROW(Holder{}, CException);

  Rack rack;
  EXPECT_THROW(rack.AddLink(0, Rack::kMacro), CException) << "Level -> Macro -> Level";
  EXPECT_THROW(rack.AddLink(1, Rack::kMacro), CException) << "a parameter driving itself";
  EXPECT_THROW(rack.AddLink(7, 0), CException);
  EXPECT_EQ(rack.GetLinks(0).size(), 2u);
  rack.AddLink(0, 4); // to a child: fine
  EXPECT_EQ(rack.GetLinks(0).size(), 3u);
}

TEST(Observable, NotifiesEveryObserverOnce) {
  Observable<GainStage> module("Obs");
  CountingObserver a, b;
  module.AddObserver(a);
  module.AddObserver(b);
  module.AddObserver(a); // already registered: still one entry
  module.SetParameter(2, 0.4f);
  EXPECT_EQ(a.mCalls, 1);
  EXPECT_EQ(b.mCalls, 1);
  EXPECT_EQ(b.mLastIndex, 2u);
  EXPECT_EQ(b.mLastValue, 0.4f);
  module.SetParameter(2, 0.4f); // unchanged values are reported too
  EXPECT_EQ(a.mCalls, 2);

  // Plain writes pass the normalised value read back: 1.5 of 0..2.
  module.SetParameterPlain(0, 1.5f);
  EXPECT_FLOAT_EQ(a.mLastValue, 0.75f);
  EXPECT_EQ(a.mLastIndex, 0u);

  // An index past the list is refused and reported to nobody.
  EXPECT_FALSE(module.SetParameter(3, 0.1f));
  EXPECT_EQ(a.mCalls, 3);

  {
    CountingObserver transient;
    module.AddObserver(transient);
    module.SetParameter(1, 0.2f);
    EXPECT_EQ(transient.mCalls, 1);
  } // unlinks itself
  module.SetParameter(1, 0.3f);
  EXPECT_EQ(a.mCalls, 5);
  EXPECT_EQ(b.mCalls, 5);
  module.RemoveObserver(b);
  module.SetParameter(1, 0.4f);
  EXPECT_EQ(b.mCalls, 5);
  EXPECT_FALSE(b.IsRegistered());
}

TEST(Observable, ObserversOutliveTheirObservable) {
  auto observer = std::make_unique<CountingObserver>();
  CountingObserver other;
  {
    Observable<GainStage> module("Gone");
    module.AddObserver(*observer);
    module.AddObserver(other);
    EXPECT_TRUE(observer->IsRegistered());
  }
  EXPECT_FALSE(observer->IsRegistered());
  EXPECT_FALSE(other.IsRegistered());
  observer.reset(); // must not touch the destroyed list (ASan)

  // Moving an observer to another observable takes it out of the first list.
  Observable<GainStage> first("First"), second("Second");
  first.AddObserver(other);
  second.AddObserver(other);
  first.SetParameter(0, 0.5f);
  EXPECT_EQ(other.mCalls, 0);
  second.SetParameter(0, 0.5f);
  EXPECT_EQ(other.mCalls, 1);
}

TEST(ModuleFramework, TenThousandBlocksAllocateNothing) {
  Outer outer;
  Rack& rack = outer.GetChild<0>();
  CountingObserver observer;
  rack.GetChild<0>().AddObserver(observer);
  outer.Prepare(44100.f, 44);
  outer.SetParameter(3, 0.5f); // the second stage's gain: 1

  std::array<float, 48> in{}, mod{}, out{};
  in.fill(0.5f);
  mod.fill(0.1f);
  mod[3] = 1.f; // the modulation channel's header, before its first sample
  float* inputs[2] = {in.data(), mod.data() + 4};
  float* outputs[1] = {out.data()};
  ProcessContext context;
  context.mInputs = inputs;
  context.mNbInputs = 2;
  context.mOutputs = outputs;
  context.mNbOutputs = 1;
  context.mNbFrames = 44;
  char nameBuffer[256];

  ::Norvane::Test::AllocationScope scope;
  for (int block = 0; block < 10000; ++block) {
    const float phase = static_cast<float>(block % 100) / 100.f;
    outer.SetParameter(Rack::kMacro, phase);             // Macro -> Level -> Gain, Trim
    outer.SetParameterPlain(Rack::kLevel, 10.f * phase); // plain write with links
    outer.SetParameter(1, phase);                        // a child's stepped Mode
    outer.SetParameter(4, kNaN);                         // refused
    outer.GetParameter(Rack::kLevel);
    if (block % 1000 == 0) {
      ParamNameWriter writer(nameBuffer, sizeof(nameBuffer), 1);
      outer.GetParameterName(0, writer);
    }
    RunChild(outer, context);
  }
  EXPECT_EQ(scope.Count(), 0);
  EXPECT_EQ(rack.GetChild<0>().mProcessed, 10000);
  EXPECT_EQ(observer.mCalls, 30000) << "Gain through two links, and Mode, per block";
  // 0.5 x gain (1.98 at phase 0.99 plus modulation, clamped to 2) x 1.
  EXPECT_NEAR(out[43], 1.f, 0.02f);
}

} // namespace
} // namespace Norvane::dsp
