#include "tests/lumibridge/InstanceTestSupport.h"
#include "tests/support/LogCapture.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vstspeaker.h>

namespace Norvane::Test {
namespace {

using namespace Steinberg;
using ParameterBridgeTest = InstanceTest;

std::vector<std::string> Identifiers(const Lumibridge::Lumibridge_Parameters& parameters) {
  std::vector<std::string> ids;
  for (int32_t i = 0; i < parameters.Parameters().NumParameters(); ++i)
    ids.emplace_back(parameters.Parameters().GetParameter(i)->Identifier());
  return ids;
}

std::string Text(Lumibridge::Lumibridge_Parameters& parameters, const char* id) {
  std::string text;
  parameters.GetParameterValueString(id, &text, 32);
  return text;
}

TEST_F(ParameterBridgeTest, EffectInitMirrorsEveryPublishedParameterAndTheMasterBypass) {
  FixtureProbe* probe = Prepare();
  probe->parameterCount = 3;
  probe->failInfoIndex = 1;
  probe->flagsIndex = 2; // writable and not automatable, so it is published
  probe->flags = 0;
  Make(false);
  // The AAX default is the plug-in's current value, not its own default.
  mParameters->GetFakeHost()->SetParameterDirect(0, 0.8);
  mParameters->Initialize(&mController);

  EXPECT_EQ(Identifiers(*mParameters), (std::vector<std::string>{"MasterBypassID", "0", "2"}));

  const AAX_IParameter* bypass = mParameters->Parameters().GetParameterByID("MasterBypassID");
  EXPECT_EQ(bypass->Name(), "Master Bypass");
  EXPECT_EQ(bypass->GetNumberOfSteps(), 2u);
  EXPECT_EQ(bypass->GetType(), AAX_eParameterType_Discrete);
  EXPECT_TRUE(bypass->Automatable());
  EXPECT_EQ(Text(*mParameters, "MasterBypassID"), "bypass");
  mParameters->UpdateParameterNormalizedValue("MasterBypassID", 1.0, AAX_eUpdateSource_Parameter);
  EXPECT_EQ(Text(*mParameters, "MasterBypassID"), "on");
  mParameters->GenerateCoefficients();
  ASSERT_EQ(mController.packets.count(0), 1u);
  EXPECT_EQ(mController.packets[0], (std::vector<unsigned char>{1, 0, 0, 0}));

  const AAX_IParameter* gain = mParameters->Parameters().GetParameterByID("0");
  EXPECT_EQ(gain->Name(), "Gain");
  EXPECT_NEAR(gain->GetNormalizedValue(), 0.8, 1e-6);
  EXPECT_EQ(gain->GetNumberOfSteps(), 50u);
  EXPECT_EQ(gain->GetType(), AAX_eParameterType_Continuous);
  EXPECT_TRUE(gain->Automatable());
  EXPECT_EQ(Text(*mParameters, "0"), "0.80");
  // No rounding of the value: a third stays a third.
  mParameters->UpdateParameterNormalizedValue("0", 1.0 / 3.0, AAX_eUpdateSource_Parameter);
  EXPECT_EQ(Text(*mParameters, "0"), "0.33");
  EXPECT_FALSE(mParameters->Parameters().GetParameterByID("2")->Automatable());
  // EffectInit ends with the processing set-up.
  EXPECT_NE(std::string(probe->sequence).find("a0 s a1"), std::string::npos);
}

TEST_F(ParameterBridgeTest, UpdatesForwardOnlyRealChangesOfKnownParameters) {
  Prepare();
  Make();
  RecordingHost& host = Record();
  ScopedAssertions assertions;
  std::string name;
  float current = 0.0f;
  bool automatable = false;
  ASSERT_TRUE(host.GetParameterInfo(3, name, current, automatable));

  struct Case {
    const char* id;
    double value;
    AAX_Result result;
    std::vector<std::string> calls;
  };
  const double tiny = static_cast<double>(current) + 1e-7;
  const double real = static_cast<double>(current) + 2e-6;
  const std::string shown = std::to_string(real);
  const Case cases[] = {
      {"3", tiny, AAX_SUCCESS, {}},
      {"3", real, AAX_SUCCESS, {"direct 3 " + shown, "add 3 " + shown}},
      // Not plain decimal indices of a published parameter: never moves another parameter.
      {"abc", 0.9, AAX_ERROR_INVALID_PARAMETER_ID, {}},
      {"05", 0.9, AAX_ERROR_INVALID_PARAMETER_ID, {}},
      {"99", 0.9, AAX_ERROR_INVALID_PARAMETER_ID, {}},
      {"-1", 0.9, AAX_ERROR_INVALID_PARAMETER_ID, {}},
      {"4", 0.9, AAX_ERROR_INVALID_PARAMETER_ID, {}}, // "Hidden" is not published
  };
  for (const Case& c : cases) {
    host.calls.clear();
    assertions.recorder.reports.clear();
    EXPECT_EQ(mParameters->UpdateParameterNormalizedValue(c.id, c.value, AAX_eUpdateSource_Parameter), c.result)
        << c.id;
    EXPECT_EQ(host.calls, c.calls) << c.id;
    EXPECT_EQ(assertions.Reported("result == 0"), c.result != AAX_SUCCESS) << c.id;
  }
  EXPECT_DOUBLE_EQ(Value("3"), real);
}

TEST_F(ParameterBridgeTest, EditsFromThePluginsOwnGestureAreNotSentBack) {
  FixtureProbe* probe = Prepare();
  Make();
  RecordingHost& host = Record();
  probe->handler->beginEdit(0);
  EXPECT_EQ(mParameters->UpdateParameterNormalizedValue("0", 0.9, AAX_eUpdateSource_Parameter), AAX_SUCCESS);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_DOUBLE_EQ(Value("0"), 0.9);
  probe->handler->endEdit(0);
  mParameters->UpdateParameterNormalizedValue("0", 0.1, AAX_eUpdateSource_Parameter);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"direct 0 0.100000", "add 0 0.100000"}));
}

TEST_F(ParameterBridgeTest, MasterBypassAndThePluginsBypassFollowEachOther) {
  Prepare();
  Make();
  RecordingHost& host = Record();
  ASSERT_EQ(host.GetBypassParameterIndex(), 5);

  mParameters->UpdateParameterNormalizedValue("MasterBypassID", 1.0, AAX_eUpdateSource_Parameter);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"direct 5 1.000000", "add 5 1.000000"}));
  EXPECT_DOUBLE_EQ(Value("MasterBypassID"), 1.0);

  // The host moves the plug-in's bypass: the master bypass is asked to follow.
  host.calls.clear();
  mParameters->edits.clear();
  mParameters->UpdateParameterNormalizedValue("5", 0.0, AAX_eUpdateSource_Parameter);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"direct 5 0.000000", "add 5 0.000000"}));
  EXPECT_EQ(mParameters->edits, (std::vector<std::string>{"set MasterBypassID 0.000000"}));
}

TEST_F(ParameterBridgeTest, WithoutAPluginBypassTheMasterBypassStaysOnTheAaxSide) {
  FixtureProbe* probe = Prepare();
  probe->parameterCount = 4;
  Make();
  RecordingHost& host = Record();
  ASSERT_EQ(host.GetBypassParameterIndex(), -1);
  mParameters->UpdateParameterNormalizedValue("MasterBypassID", 1.0, AAX_eUpdateSource_Parameter);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_DOUBLE_EQ(Value("MasterBypassID"), 1.0);
}

TEST_F(ParameterBridgeTest, OfflineNotificationsSwitchTheProcessMode) {
  FixtureProbe* probe = Prepare();
  Make();
  probe->sequence[0] = 0;
  EXPECT_EQ(mParameters->NotificationReceived(AAX_FourCC("AXof"), nullptr, 0), AAX_SUCCESS);
  EXPECT_STREQ(probe->sequence, "p0 a0 s a1 p1");
  EXPECT_EQ(probe->setup.processMode, Vst::kOffline);
  EXPECT_EQ(mParameters->NotificationReceived(AAX_FourCC("AXox"), nullptr, 0), AAX_SUCCESS);
  EXPECT_EQ(probe->setup.processMode, Vst::kRealtime);
  probe->sequence[0] = 0;
  EXPECT_EQ(mParameters->NotificationReceived(AAX_FourCC("ABCD"), nullptr, 0), AAX_SUCCESS);
  EXPECT_STREQ(probe->sequence, "");
}

TEST_F(ParameterBridgeTest, StemFormatsChooseBusArrangementsAndLayout) {
  struct Case {
    AAX_EStemFormat in, out;
    int calls;
    Vst::SpeakerArrangement inArrangement, outArrangement;
    int32_t layout;
  };
  const Case cases[] = {
      {AAX_eStemFormat_Mono, AAX_eStemFormat_Mono, 1, 0x80000, 0x80000, 0},
      {AAX_eStemFormat_Mono, AAX_eStemFormat_Stereo, 1, 0x80000, 3, 2},
      {AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo, 0, 0, 0, 1},
      {AAX_eStemFormat_Mono, AAX_eStemFormat_None, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    mParameters.reset();
    std::filesystem::remove_all(ResourceModules());
    for (void* handle : mHandles)
      dlclose(handle);
    mHandles.clear();
    FixtureProbe* probe = Prepare();
    mController.inputStem = c.in;
    mController.outputStem = c.out;
    Make();
    EXPECT_EQ(probe->arrangementCalls, c.calls) << c.in << "/" << c.out;
    if (c.calls) {
      EXPECT_EQ(probe->arrangementInputs, 1);
      EXPECT_EQ(probe->arrangementOutputs, 1);
      EXPECT_EQ(probe->arrangementIn, c.inArrangement);
      EXPECT_EQ(probe->arrangementOut, c.outArrangement);
    }
    EXPECT_EQ(mParameters->GetFakeHost()->GetChannelLayout(), c.layout) << c.in << "/" << c.out;
  }
}

TEST_F(ParameterBridgeTest, RenamedParametersAreFollowedButAutomationStays) {
  ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\nparameters error\n");
  FixtureProbe* probe = Prepare();
  Make();
  std::u16string title = u"Level";
  std::copy(title.begin(), title.end(), probe->renameTitle);
  probe->renameIndex = 0;
  probe->flagsIndex = 3;
  probe->flags = 0;
  probe->handler->restartComponent(Vst::kParamTitlesChanged);

  EXPECT_EQ(mParameters->Parameters().GetParameterByID("0")->Name(), "Level");
  EXPECT_TRUE(mParameters->Parameters().GetParameterByID("3")->Automatable());
  EXPECT_TRUE(log.Capture().Contains(
      "Can't change status of parameter Cutoff from automatable to non automatable"));
}

TEST_F(ParameterBridgeTest, ResetFieldDataStoresTheInstanceOnlyInAFullPrivateBlock) {
  Prepare();
  Make();
  ScopedAssertions assertions;
  std::vector<unsigned char> block(8, 0xCD);
  mParameters->ResetFieldData(Lumibridge::eAlgFieldID_PrivateData, block.data(), 8);
  Lumibridge::Lumibridge_PrivateData stored{};
  std::memcpy(&stored, block.data(), sizeof stored);
  EXPECT_EQ(stored.mParameters, mParameters.get());
  EXPECT_TRUE(assertions.recorder.reports.empty());

  // Too small for the pointer: zeroed, reported, no pointer written past the block.
  std::vector<unsigned char> small(4, 0xCD);
  mParameters->ResetFieldData(Lumibridge::eAlgFieldID_PrivateData, small.data(), 4);
  EXPECT_EQ(small, std::vector<unsigned char>(4, 0));
  EXPECT_TRUE(assertions.Reported("iDataSize == sizeof(Lumibridge_PrivateData)"));

  std::vector<unsigned char> other(8, 0xCD);
  mParameters->ResetFieldData(Lumibridge::eAlgFieldID_BypassValueBlock, other.data(), 8);
  EXPECT_EQ(other, std::vector<unsigned char>(8, 0));
}

} // namespace
} // namespace Norvane::Test
