#include "lumibridge/src/Lumibridge_AlgContext.h"
#include "tests/support/TempDir.h"
#include "tests/support/aaxhost/AaxTestHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <unistd.h>

namespace Norvane::Test {
namespace {

using Lumibridge::Lumibridge_AlgContext;

// Loads the module with its common-data folder in a private place, so that a "log.conf" there
// is one of its resource folders, and describes it through the recording host.
class DescriptionTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", mData.Path().c_str(), 1);
    mModule = std::make_unique<AaxModule>(LUMIBRIDGE_MODULE);
    ASSERT_TRUE(mModule->Loaded()) << mModule->Error();
  }
  void TearDown() override {
    if (mModule && mModule->Loaded())
      mModule->shutdown();
    mModule.reset();
    unsetenv("XDG_DATA_HOME");
  }
  // Runs the description; returns what the module printed on standard output.
  std::string Describe(bool withHostServices = true) {
    mModule->startup(withHostServices ? &mAssertions : nullptr);
    ::testing::internal::CaptureStdout();
    mResult = mModule->registerPlugin(&mCollection);
    return ::testing::internal::GetCapturedStdout();
  }
  std::vector<std::string> Notes() const {
    std::vector<std::string> notes;
    for (const auto& report : mAssertions.reports)
      notes.push_back(report.note);
    return notes;
  }
  bool Called(const std::string& prefix) const {
    for (const auto& call : mCollection.log.calls)
      if (call.rfind(prefix, 0) == 0)
        return true;
    return false;
  }

  TempDir mData;
  std::unique_ptr<AaxModule> mModule;
  RecordingCollection mCollection;
  AssertionRecorder mAssertions;
  AAX_Result mResult = 1;
};

const std::vector<std::string> kFieldCalls = {
    "AddAudioIn 5",
    "AddAudioOut 6",
    "AddSideChainIn 7",
    "AddPrivateData 9 8 0",
    "AddAudioBufferLength 8",
    "AddMIDINode 2 0 Lumitone 65535",
    "AddMIDINode 3 1 Lumitone 65535",
    "AddMIDINode 4 3 Lumitone 65535",
    "AddSampleRate 1",
    "AddDataInPort 0 4 1",
    "AddPrivateData 10 8 0",
};

std::vector<std::string> FullDescription() {
  std::vector<std::string> calls = {"NewDescriptor", "NewComponentDescriptor", "AddName Lumitone", "AddCategory 2048"};
  calls.insert(calls.end(), kFieldCalls.begin(), kFieldCalls.end());
  const std::vector<std::string> rest = {
      "NewPropertyMap",
      "AddProperty 11 1316124270", // 'Nrvn'
      "AddProperty 12 1282241646", // 'Lmtn'
      "AddProperty 60 1",
      "AddProperty 151 0",
      "AddProperty 51 65538",
      "AddProperty 52 65538",
      "AddProperty 13 1282241646",
      "AddProperty 116 1",
      "AddProperty 58 2147483647",
      "AddProcessProc_Native proc map null null null",
      "AddComponent",
      "AddProcPtr 0 proc",
      "AddProcPtr 1 proc",
      "AddEffect com.norvane.aax.Lumitone",
      "SetManufacturerName Norvane",
      "AddPackageName Lumitone",
      "SetPackageVersion 1",
  };
  calls.insert(calls.end(), rest.begin(), rest.end());
  return calls;
}

TEST_F(DescriptionTest, DescribesOneEffectWithItsComponentPropertiesAndProceduresInOrder) {
  Describe();
  EXPECT_EQ(mResult, AAX_SUCCESS);
  EXPECT_EQ(mCollection.log.calls, FullDescription());
  EXPECT_TRUE(mAssertions.reports.empty());
  ASSERT_EQ(mCollection.effects.size(), 1u);
  EXPECT_EQ(mCollection.effects[0].first, "com.norvane.aax.Lumitone");
  ASSERT_NE(mCollection.Component(), nullptr);
  EXPECT_NE(mCollection.Component()->processProperties, nullptr);
  EXPECT_EQ(AAX_FourCC("Lmtn"), 0x4C6D746Eu);
  EXPECT_EQ(AAX_FourCC("Nrvn"), 0x4E72766Eu);
}

TEST_F(DescriptionTest, ContextRecordDeclaresElevenFieldsOnceEach) {
  Describe();
  ASSERT_NE(mCollection.Component(), nullptr);
  const auto& fields = mCollection.Component()->fields;
  ASSERT_EQ(fields.size(), 11u);
  std::set<AAX_CFieldIndex> indices;
  for (const auto& field : fields)
    indices.insert(field.field);
  EXPECT_EQ(indices, (std::set<AAX_CFieldIndex>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

  static_assert(sizeof(Lumibridge_AlgContext) == 88);
  const std::size_t offsets[] = {
      offsetof(Lumibridge_AlgContext, bypassPort),    offsetof(Lumibridge_AlgContext, sampleRate),
      offsetof(Lumibridge_AlgContext, midiInputNode), offsetof(Lumibridge_AlgContext, midiOutputNode),
      offsetof(Lumibridge_AlgContext, transportNode), offsetof(Lumibridge_AlgContext, audioIn),
      offsetof(Lumibridge_AlgContext, audioOut),      offsetof(Lumibridge_AlgContext, sideChainIn),
      offsetof(Lumibridge_AlgContext, bufferLength),  offsetof(Lumibridge_AlgContext, bypassValueBlock),
      offsetof(Lumibridge_AlgContext, privateData)};
  for (std::size_t i = 0; i < 11; ++i)
    EXPECT_EQ(offsets[i], 8 * i) << "field " << i;
}

struct FailureCase {
  const char* name;
  std::function<void(DescriptionLog&)> arrange;
  bool hostServices;
  AAX_Result result;
  std::vector<std::string> notes;
  std::function<void(const RecordingCollection&)> check;
};

TEST_F(DescriptionTest, FailedHostCallsAreReportedAndTheDescriptionGoesOn) {
  const std::vector<std::string> tail = {"SetManufacturerName Norvane", "AddPackageName Lumitone",
                                         "SetPackageVersion 1"};
  const std::vector<FailureCase> cases = {
      {"no effect descriptor",
       [](DescriptionLog& log) { log.nullDescriptor = true; },
       true,
       AAX_ERROR_NULL_OBJECT,
       {},
       [&](const RecordingCollection& c) {
         std::vector<std::string> expected = {"NewDescriptor"};
         expected.insert(expected.end(), tail.begin(), tail.end());
         EXPECT_EQ(c.log.calls, expected);
       }},
      {"no component descriptor",
       [](DescriptionLog& log) { log.nullComponent = true; },
       true,
       AAX_ERROR_NULL_OBJECT,
       {"result == AAX_SUCCESS"},
       [&](const RecordingCollection& c) {
         std::vector<std::string> expected = {"NewDescriptor", "NewComponentDescriptor"};
         expected.insert(expected.end(), tail.begin(), tail.end());
         EXPECT_EQ(c.log.calls, expected);
       }},
      {"AddEffect refused",
       [](DescriptionLog& log) { log.failing["AddEffect"] = -20099; },
       true,
       -20099,
       {"result == AAX_SUCCESS"},
       [](const RecordingCollection& c) { EXPECT_EQ(c.log.calls, FullDescription()); }},
      {"AddAudioIn refused",
       [](DescriptionLog& log) { log.failing["AddAudioIn"] = -20099; },
       true,
       AAX_SUCCESS,
       {"err == AAX_SUCCESS"},
       [](const RecordingCollection& c) {
         EXPECT_EQ(c.log.calls, FullDescription());
         ASSERT_NE(c.Component(), nullptr);
         EXPECT_EQ(c.Component()->fields.size(), 10u);
       }},
      {"no property map",
       [](DescriptionLog& log) { log.nullPropertyMap = true; },
       true,
       AAX_SUCCESS,
       {"properties"},
       [](const RecordingCollection& c) {
         ASSERT_NE(c.Component(), nullptr);
         EXPECT_EQ(c.Component()->processProc, nullptr);
         for (const auto& call : c.log.calls)
           EXPECT_TRUE(call.rfind("AddProperty", 0) != 0 && call.rfind("AddProcessProc", 0) != 0) << call;
       }},
      {"no host services",
       [](DescriptionLog& log) {
         log.failing["AddAudioOut"] = -20099;
         log.failing["AddEffect"] = -20099;
       },
       false,
       -20099,
       {},
       [](const RecordingCollection& c) { EXPECT_EQ(c.log.calls, FullDescription()); }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    RecordingCollection collection;
    AssertionRecorder assertions;
    test.arrange(collection.log);
    mModule->startup(test.hostServices ? &assertions : nullptr);
    ::testing::internal::CaptureStdout();
    const AAX_Result result = mModule->registerPlugin(&collection);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, test.result);
    std::vector<std::string> notes;
    for (const auto& report : assertions.reports) {
      notes.push_back(report.note);
      EXPECT_EQ(report.flags, 1);
      EXPECT_FALSE(report.file.empty());
    }
    EXPECT_EQ(notes, test.notes);
    test.check(collection);
  }
}

TEST_F(DescriptionTest, PrintsItsEntryLinesOnStandardOutput) {
  const std::string printed = Describe();
  EXPECT_NE(printed.find(" Entry point on our plugin Lumitone \n"), std::string::npos) << printed;
  EXPECT_NE(printed.find(" Lumibridge_GetPlugInDescription Lumitone \n"), std::string::npos);
  EXPECT_NE(printed.find(" Lumibridge_DescribeAlgorithmComponent Lumitone \n"), std::string::npos);
  EXPECT_LT(printed.find("Entry point"), printed.find("Lumibridge_GetPlugInDescription"));
}

const char* kInfoConf = "LogInRelease 1\nLogOutputColors 0\ndescription info\n";

TEST_F(DescriptionTest, LogsToTheConfigurationFoundInAResourceFolder) {
  mData.Write("Norvane/Lumibridge/log.conf", kInfoConf);
  const std::string printed = Describe();
  for (const char* line : {"GetEffectDescriptions", "Private data added"}) {
    auto at = printed.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\n" << printed;
    const std::string whole =
        printed.substr(printed.rfind('\n', at) + 1, printed.find('\n', at) - printed.rfind('\n', at));
    EXPECT_NE(whole.find("description"), std::string::npos) << whole;
    EXPECT_NE(whole.find("info"), std::string::npos) << whole;
  }
}

TEST_F(DescriptionTest, NeverReadsALogConfigurationInTheCurrentFolder) {
  TempDir current;
  current.Write("log.conf", kInfoConf);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(current.Path().c_str()), 0);
  const std::string printed = Describe();
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(mResult, AAX_SUCCESS);
  EXPECT_EQ(printed.find("GetEffectDescriptions"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Private data added"), std::string::npos);
}

TEST_F(DescriptionTest, InstancesAreMadeFromTheRegisteredCreatorsAndSilencedByTheRenderCallbackWithoutPlugIn) {
  Describe();
  ASSERT_NE(mCollection.Component(), nullptr);
  uint64_t version = 0;
  EXPECT_EQ(mModule->getSDKVersion(&version), AAX_SUCCESS);
  EXPECT_EQ(version, kAAX_LayerVersion);
  {
    std::vector<std::unique_ptr<AaxInstance>> instances;
    std::vector<AaxInstance*> pointers;
    for (int i = 0; i < 3; ++i) {
      instances.push_back(
          std::make_unique<AaxInstance>(mModule->getClassFactory, *mCollection.Effect(), *mCollection.Component()));
      ASSERT_EQ(instances.back()->CreateResult(), AAX_SUCCESS);
      ASSERT_NE(instances.back()->GUI(), nullptr);
      EXPECT_EQ(instances.back()->Initialize(), AAX_SUCCESS);
      pointers.push_back(instances.back().get());
    }
    EXPECT_EQ(mModule->canUnloadNow(), kAAX_ObjectsAlive);
    for (auto* instance : pointers) {
      instance->PrepareContext(64);
      std::fill(instance->outputs[0].begin(), instance->outputs[0].end(), 0.25f);
      std::fill(instance->inputs[0].begin(), instance->inputs[0].end(), 0.75f);
    }
    // PrepareContext again inside RenderInstances keeps the buffers (same size).
    RenderInstances(*mCollection.Component(), pointers, 64);
    // No plug-in was found: nothing runs, and the outputs are silence rather than stale data.
    for (auto* instance : pointers)
      EXPECT_EQ(instance->outputs[0], std::vector<float>(64, 0.0f));
    EXPECT_EQ(pointers[0]->Parameters()->NotificationReceived(AAX_FourCC("AXof"), nullptr, 0), AAX_SUCCESS);
    EXPECT_EQ(pointers[0]->GUI()->SetViewContainer(nullptr), AAX_SUCCESS);
    pointers[0]->PumpTimer(3);
    AAX_Point size{100.0f, 200.0f};
    EXPECT_EQ(pointers[0]->GUI()->GetViewSize(&size), AAX_SUCCESS);
    EXPECT_EQ(size.horz, 200.0f);
  }
  EXPECT_EQ(mModule->canUnloadNow(), AAX_SUCCESS);
}

TEST_F(DescriptionTest, FactoryRefusesMissingCreatorsAndUnknownProcedureIDs) {
  Describe();
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(mModule->getClassFactory(nullptr, 0, &object), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(mModule->getClassFactory(mCollection.Effect()->procs.at(0), 7, &object), AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(mModule->getClassFactory(mCollection.Effect()->procs.at(0), 0, nullptr), AAX_ERROR_NULL_OBJECT);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(mModule->registerPlugin(nullptr), AAX_ERROR_NULL_OBJECT);
  ::testing::internal::GetCapturedStdout();
}

} // namespace
} // namespace Norvane::Test
