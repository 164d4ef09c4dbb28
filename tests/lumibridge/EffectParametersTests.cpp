#include "platform/aax/AAX_ACF.h"
#include "platform/aax/AAX_CEffectGUI.h"
#include "platform/aax/AAX_CEffectParameters.h"
#include "platform/aax/AAX_CParameter.h"
#include "platform/aax/AAX_Delegates.h"
#include "tests/support/LogCapture.h"
#include "tests/support/aaxhost/AaxTestHost.h"

#include "basictools/Log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>

namespace Norvane::Test {
namespace {

constexpr AAX_CTypeID kControls = AAX_FourCC("elck");

// A small effect: a bypass switch sent to field 0 and a level over 0 to 1.
class TestEffect : public AAX_CEffectParameters {
public:
  static inline float sSeenRate = 0.0f;
  static inline TestEffect* sLast = nullptr;

  TestEffect() { sLast = this; }
  AAX_Result EffectInit() override {
    sSeenRate = 0.0f;
    if (Controller())
      Controller()->GetSampleRate(&sSeenRate);
    auto bypass = std::make_unique<AAX_CParameter<bool>>("MasterBypassID", "Master Bypass", false,
                                                         AAX_CBinaryTaperDelegate<bool>(),
                                                         AAX_CBinaryDisplayDelegate<bool>("bypass", "on"), true);
    bypass->SetNumberOfSteps(2);
    bypass->SetType(AAX_eParameterType_Discrete);
    mParameterManager.AddParameter(std::move(bypass));
    mPacketDispatcher.RegisterPacket("MasterBypassID", 0);
    auto level = std::make_unique<AAX_CParameter<float>>("level", "Level", 0.0f, AAX_CLinearTaperDelegate<float, 0>(),
                                                         AAX_CNumberDisplayDelegate<float, 2, 0>(), true);
    level->SetNumberOfSteps(50);
    mParameterManager.AddParameter(std::move(level));
    return AAX_SUCCESS;
  }
  void AddLateParameter() {
    mParameterManager.AddParameter(std::make_unique<AAX_CParameter<float>>(
        "late", "Late", 0.0f, AAX_CLinearTaperDelegate<float, 0>(), AAX_CNumberDisplayDelegate<float>(), true));
  }
};

AAX_CEffectParameters* CreateTestEffect() { return new TestEffect(); }

std::vector<int32_t> gSeenBypass;

// Render callback of the test component: records field 0 of every instance.
void RecordBypass(void* const begin[], const void* end) {
  for (void* const* it = begin; it != end; ++it)
    gSeenBypass.push_back(*static_cast<int32_t*>(static_cast<void**>(*it)[0]));
}

class EffectParametersTest : public ::testing::Test {
protected:
  void SetUp() override {
    mEffect.AddProcPtr(reinterpret_cast<void*>(&CreateTestEffect), kAAX_ProcPtrID_Create_EffectParameters);
    auto* component = static_cast<RecordingComponent*>(mEffect.NewComponentDescriptor());
    component->AddDataInPort(0, 4, AAX_eDataInPortType_Unbuffered);
    component->AddAudioOut(1);
    component->AddProcessProc_Native(&RecordBypass, nullptr, nullptr, nullptr, nullptr);
    mComponent = component;
    mInstance = std::make_unique<AaxInstance>(&AAX_CreateFromProc, mEffect, *mComponent);
    ASSERT_EQ(mInstance->CreateResult(), AAX_SUCCESS);
    ASSERT_EQ(mInstance->Initialize(), AAX_SUCCESS);
    gSeenBypass.clear();
  }
  AAX_IACFEffectParameters& Effect() { return *mInstance->Parameters(); }
  int32_t Changes() {
    int32_t count = -1;
    Effect().GetNumberOfChanges(&count);
    return count;
  }
  double Value(const char* id) {
    double value = -1.0;
    Effect().GetParameterNormalizedValue(id, &value);
    return value;
  }
  std::string Text(const char* id) {
    char text[32];
    Effect().GetParameterValueString(id, text, sizeof text);
    return text;
  }
  void Render() { RenderInstances(*mComponent, {mInstance.get()}, 16); }

  DescriptionLog mLog;
  RecordingEffect mEffect{mLog};
  RecordingComponent* mComponent = nullptr;
  std::unique_ptr<AaxInstance> mInstance;
};

TEST_F(EffectParametersTest, EffectInitSeesTheControllerBoundBeforeIt) {
  EXPECT_EQ(TestEffect::sSeenRate, 48000.0f);
  int32_t count = 0;
  Effect().GetNumberOfParameters(&count);
  EXPECT_EQ(count, 2);
}

TEST_F(EffectParametersTest, SetRequestsComeBackThroughTheHostAsUpdates) {
  EXPECT_EQ(Effect().SetParameterNormalizedValue("level", 0.25), AAX_SUCCESS);
  ASSERT_EQ(mInstance->Controller().requests.size(), 1u);
  EXPECT_EQ(mInstance->Controller().requests[0].rfind("set level 0.25", 0), 0u);
  EXPECT_DOUBLE_EQ(Value("level"), 0.25);
  // A host that drops the request leaves the value as it was.
  mInstance->Controller().instance = nullptr;
  EXPECT_EQ(Effect().SetParameterNormalizedValue("level", 0.75), AAX_SUCCESS);
  EXPECT_DOUBLE_EQ(Value("level"), 0.25);
  mInstance->Controller().instance = mInstance->Parameters();

  EXPECT_EQ(Effect().SetParameterNormalizedValue("nothing", 0.5), AAX_ERROR_INVALID_PARAMETER_ID);
  EXPECT_EQ(Effect().UpdateParameterNormalizedValue("nothing", 0.5, 0), AAX_ERROR_INVALID_PARAMETER_ID);
  EXPECT_EQ(mInstance->Controller().requests.size(), 2u);
}

TEST_F(EffectParametersTest, ChangeCounterGrowsOnlyWhenAValueDiffers) {
  struct Step {
    const char* id;
    double value;
    int32_t changes;
  };
  const Step steps[] = {{"level", 0.0, 0},          {"level", 0.5, 1},          {"level", 0.5, 1},
                        {"MasterBypassID", 1.0, 2}, {"MasterBypassID", 1.0, 2}, {"level", 0.25, 3}};
  for (const auto& step : steps) {
    EXPECT_EQ(Effect().UpdateParameterNormalizedValue(step.id, step.value, 0), AAX_SUCCESS);
    EXPECT_EQ(Changes(), step.changes) << step.id << " " << step.value;
  }
}

TEST_F(EffectParametersTest, DisplayDelegatesWriteValuesAsTheHostShowsThem) {
  Effect().SetParameterNormalizedValue("level", 0.5);
  EXPECT_EQ(Text("level"), "0.50");
  Effect().SetParameterNormalizedValue("level", 1.0 / 3.0);
  EXPECT_EQ(Text("level"), "0.33");
  EXPECT_EQ(Text("MasterBypassID"), "bypass");
  Effect().SetParameterNormalizedValue("MasterBypassID", 1.0);
  EXPECT_EQ(Text("MasterBypassID"), "on");
  char small[3];
  EXPECT_EQ(Effect().GetParameterValueString("level", small, sizeof small), AAX_SUCCESS);
  EXPECT_STREQ(small, "0.");
}

TEST_F(EffectParametersTest, BypassPacketReachesFieldZeroOfTheNextContext) {
  Render();
  Effect().SetParameterNormalizedValue("MasterBypassID", 1.0);
  Render();
  Render();
  Effect().SetParameterNormalizedValue("MasterBypassID", 0.0);
  Render();
  EXPECT_EQ(gSeenBypass, (std::vector<int32_t>{0, 1, 1, 0}));
}

class ControlsChunkTest : public EffectParametersTest {
protected:
  // A chunk of the parser's format written by hand: count, then (length, identifier, double).
  static std::vector<unsigned char> Record(uint32_t count, const std::vector<std::pair<std::string, double>>& entries) {
    std::vector<unsigned char> data;
    auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i)
        data.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    u32(count);
    for (const auto& [id, value] : entries) {
      u32(static_cast<uint32_t>(id.size()));
      data.insert(data.end(), id.begin(), id.end());
      uint64_t bits;
      std::memcpy(&bits, &value, 8);
      u32(static_cast<uint32_t>(bits));
      u32(static_cast<uint32_t>(bits >> 32));
    }
    std::vector<unsigned char> record(kAAX_ChunkHeaderSize, 0);
    record.insert(record.end(), data.begin(), data.end());
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    chunk->fSize = static_cast<int32_t>(record.size());
    chunk->fChunkID = kControls;
    return record;
  }
};

TEST_F(ControlsChunkTest, RoundTripCarriesVersionNameAndValues) {
  int32_t count = 0;
  AAX_CTypeID id = 1;
  EXPECT_EQ(Effect().GetNumberOfChunks(&count), AAX_SUCCESS);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Effect().GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
  EXPECT_EQ(id, kControls);
  EXPECT_EQ(Effect().GetChunkIDFromIndex(1, &id), AAX_ERROR_INVALID_CHUNK_INDEX);
  EXPECT_EQ(id, 0u);
  uint32_t size = 7;
  EXPECT_EQ(Effect().GetChunkSize(AAX_FourCC("Lmtn"), &size), AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(size, 0u);

  Effect().SetParameterNormalizedValue("level", 0.75);
  Effect().SetParameterNormalizedValue("MasterBypassID", 1.0);
  std::vector<unsigned char> record;
  ASSERT_EQ(mInstance->GetChunk(kControls, record), AAX_SUCCESS);
  const auto* chunk = reinterpret_cast<const AAX_SPlugInChunk*>(record.data());
  EXPECT_EQ(static_cast<std::size_t>(chunk->fSize), record.size());
  EXPECT_EQ(chunk->fVersion, Changes());
  EXPECT_EQ(chunk->fVersion, 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(chunk->fName), "Complete Controls State");

  Effect().SetParameterNormalizedValue("level", 0.1);
  Effect().SetParameterNormalizedValue("MasterBypassID", 0.0);
  bool equal = true;
  EXPECT_EQ(Effect().CompareActiveChunk(chunk, &equal), AAX_SUCCESS);
  EXPECT_FALSE(equal);
  EXPECT_EQ(mInstance->SetChunk(kControls, record), AAX_SUCCESS);
  EXPECT_DOUBLE_EQ(Value("level"), 0.75);
  EXPECT_DOUBLE_EQ(Value("MasterBypassID"), 1.0);
  EXPECT_EQ(Effect().CompareActiveChunk(chunk, &equal), AAX_SUCCESS);
  EXPECT_TRUE(equal);
}

TEST_F(ControlsChunkTest, ChunkWhoseSizeWasNotAskedOrHasChangedIsRefused) {
  std::vector<unsigned char> record(256, 0);
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  EXPECT_EQ(Effect().GetChunk(kControls, chunk), AAX_ERROR_INCORRECT_CHUNK_SIZE);

  uint32_t size = 0;
  ASSERT_EQ(Effect().GetChunkSize(kControls, &size), AAX_SUCCESS);
  TestEffect::sLast->AddLateParameter();
  EXPECT_EQ(Effect().GetChunk(kControls, chunk), AAX_ERROR_INCORRECT_CHUNK_SIZE);
  EXPECT_EQ(chunk->fSize, 0);
}

TEST_F(ControlsChunkTest, MalformedRecordsAreRefusedAndChangeNothing) {
  Effect().SetParameterNormalizedValue("level", 0.5);
  const int32_t changes = Changes();
  auto full = Record(2, {{"level", 0.9}, {"MasterBypassID", 1.0}});
  auto truncated = full;
  truncated.resize(full.size() - 3);
  reinterpret_cast<AAX_SPlugInChunk*>(truncated.data())->fSize = static_cast<int32_t>(truncated.size());
  auto headerOnly = Record(0, {});
  headerOnly.resize(kAAX_ChunkHeaderSize);
  reinterpret_cast<AAX_SPlugInChunk*>(headerOnly.data())->fSize = static_cast<int32_t>(kAAX_ChunkHeaderSize);
  auto negative = full;
  reinterpret_cast<AAX_SPlugInChunk*>(negative.data())->fSize = -5;
  auto longName = Record(1, {{std::string(300, 'x'), 0.9}});

  const std::pair<const char*, std::vector<unsigned char>*> cases[] = {
      {"truncated", &truncated},
      {"no count", &headerOnly},
      {"negative size", &negative},
      {"identifier too long", &longName},
  };
  for (const auto& [name, record] : cases) {
    EXPECT_EQ(mInstance->SetChunk(kControls, *record), AAX_ERROR_INCORRECT_CHUNK_SIZE) << name;
  }
  // Counts beyond the data, from one over to the largest.
  for (uint32_t count : {3u, 1000u, 0xFFFFFFFFu}) {
    auto record = Record(count, {{"level", 0.9}, {"MasterBypassID", 1.0}});
    EXPECT_EQ(mInstance->SetChunk(kControls, record), AAX_ERROR_INCORRECT_CHUNK_SIZE) << count;
  }
  EXPECT_DOUBLE_EQ(Value("level"), 0.5);
  EXPECT_DOUBLE_EQ(Value("MasterBypassID"), 0.0);
  EXPECT_EQ(Changes(), changes);

  EXPECT_EQ(mInstance->SetChunk(kControls, full), AAX_SUCCESS);
  EXPECT_DOUBLE_EQ(Value("level"), 0.9);
  EXPECT_EQ(mInstance->SetChunk(AAX_FourCC("Lmtn"), full), AAX_ERROR_INVALID_CHUNK_ID);
}

// Effects that throw from every kind of host-facing call.
class ThrowingEffect : public AAX_CEffectParameters {
public:
  AAX_Result EffectInit() override {
    NV_ASSERT(false);
    return AAX_SUCCESS;
  }
  AAX_Result UpdateParameterNormalizedValue(AAX_CParamID, double, AAX_EUpdateSource) override {
    throw std::bad_alloc();
  }
  AAX_Result GetChunkSize(AAX_CTypeID, uint32_t*) override { throw 42; }
};

AAX_CEffectParameters* CreateThrowing() { return new ThrowingEffect(); }
AAX_CEffectParameters* CreateFailing() { throw std::runtime_error("no memory for the instance"); }

class ThrowingGUI : public AAX_CEffectGUI {
public:
  AAX_Result TimerWakeup() override { throw std::logic_error("timer"); }
};
AAX_CEffectGUI* CreateThrowingGUI() { return new ThrowingGUI(); }

TEST(LayerGuard, NoExceptionCrossesIntoTheHost) {
  ScopedConsoleLog log(
      "LogInRelease 1\nLogOutputColors 0\ninternal error\nparameters error\ngui error\ndescription error\n");
  void* object = nullptr;
  ASSERT_EQ(
      AAX_CreateFromProc(reinterpret_cast<void*>(&CreateThrowing), kAAX_ProcPtrID_Create_EffectParameters, &object),
      AAX_SUCCESS);
  std::unique_ptr<AAX_IACFEffectParameters> effect(static_cast<AAX_IACFEffectParameters*>(object));
  FakeAaxController controller;
  // The assertion raises, since its category lets the except level through.
  EXPECT_EQ(effect->Initialize(&controller), AAX_ERROR_UNKNOWN_EXCEPTION);
  EXPECT_EQ(effect->UpdateParameterNormalizedValue("x", 0.5, 0), AAX_ERROR_UNKNOWN_EXCEPTION);
  uint32_t size = 0;
  EXPECT_EQ(effect->GetChunkSize(kControls, &size), AAX_ERROR_UNKNOWN_EXCEPTION);

  object = reinterpret_cast<void*>(1);
  EXPECT_EQ(
      AAX_CreateFromProc(reinterpret_cast<void*>(&CreateFailing), kAAX_ProcPtrID_Create_EffectParameters, &object),
      AAX_ERROR_UNKNOWN_EXCEPTION);
  EXPECT_EQ(object, nullptr);

  ASSERT_EQ(AAX_CreateFromProc(reinterpret_cast<void*>(&CreateThrowingGUI), kAAX_ProcPtrID_Create_EffectGUI, &object),
            AAX_SUCCESS);
  std::unique_ptr<AAX_IACFEffectGUI> gui(static_cast<AAX_IACFEffectGUI*>(object));
  EXPECT_EQ(gui->TimerWakeup(), AAX_ERROR_UNKNOWN_EXCEPTION);

  for (const char* text :
       {"Exception stopped in Initialize: false", "Exception stopped in UpdateParameterNormalizedValue",
        "Exception stopped in GetChunkSize: unknown exception",
        "Exception stopped in ACFGetClassFactory: no memory for the instance",
        "Exception stopped in TimerWakeup: timer"})
    EXPECT_TRUE(log.Capture().Contains(text)) << text;
}

} // namespace
} // namespace Norvane::Test
