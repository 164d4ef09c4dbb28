#include "wrapperlib/src/Params/VstParam.h"
#include "tests/support/CommaLocale.h"
#include "basictools/math/mapping/PotardMappingUtils.h"
#include "wrapperlib/src/Params/HostText.h"
#include "wrapperlib/src/Params/ParamValueText.h"
#include "wrapperlib/src/Params/ParameterNotifier.h"

#include <base/source/updatehandler.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {
namespace {

using MappingTools::ParamMappingInfo;
namespace Potard = MappingTools::PotardMappingUtils;

std::u16string Host(const std::string& utf8) {
  char16_t buffer[512];
  CopyToHostText(utf8, buffer, 512);
  return buffer;
}

std::string Text(const Steinberg::Vst::TChar* text) { return HostTextToUtf8(text, 128).value_or("<invalid>"); }

// Counts the change notices the SDK sends to a parameter's dependents.
class ChangeCounter : public Steinberg::FObject {
public:
  void PLUGIN_API update(Steinberg::FUnknown*, Steinberg::int32 message) override {
    if (message == IDependent::kChanged)
      ++mChanges;
  }
  int mChanges = 0;
};

class VstParamTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Steinberg::UpdateHandler::instance(); }

  Steinberg::IPtr<VstParam> Make(const std::vector<std::string>& items, const std::string& unit = "",
                                 float defaultValue = 0.f, const ParamMappingInfo& mapping = ParamMappingInfo()) {
    return Steinberg::owned(
        new VstParam(7, !items.empty(), "Cutoff", unit, defaultValue, 1, items, 0, mapping, mNotifier));
  }

  ParameterNotifier mNotifier;
  const std::vector<std::string> mFour = {"A", "B", "C", "D"};
  const std::vector<std::string> mNone;
};

TEST_F(VstParamTest, ListConversions) {
  auto param = Make(mFour);
  const std::pair<double, double> toPlain[] = {{0., 0.},   {0.3, 1.}, {0.99, 3.}, {1., 3.},
                                               {-0.5, 0.}, {2., 3.},  {NAN, 0.}};
  for (const auto& [normalized, plain] : toPlain)
    EXPECT_EQ(param->toPlain(normalized), plain) << normalized;
  EXPECT_DOUBLE_EQ(param->toNormalized(3.), 1.);
  EXPECT_DOUBLE_EQ(param->toNormalized(1.9), 1. / 3.);
  EXPECT_EQ(param->toNormalized(NAN), 0.);
  EXPECT_EQ(param->getInfo().stepCount, 3);

  const std::vector<std::string> one = {"Only"};
  auto single = Make(one);
  EXPECT_EQ(single->toNormalized(5.), 0.);
  EXPECT_EQ(single->getInfo().stepCount, 0);
}

TEST_F(VstParamTest, HostInformation) {
  struct Case {
    const char* unit;
    const char* hostUnit;
  };
  for (const Case& c : {Case{"ms-s", "ms"}, Case{"s-ms", "s"}, Case{"dB", "dB"}, Case{"", ""}}) {
    auto param = Make(mNone, c.unit, 0.25f);
    EXPECT_EQ(Text(param->getInfo().units), c.hostUnit);
    EXPECT_EQ(param->GetUnit(), c.unit);
  }
  auto param = Make(mNone, "", 0.25f);
  const Steinberg::Vst::ParameterInfo& info = param->getInfo();
  EXPECT_EQ(info.id, 7u);
  EXPECT_EQ(Text(info.title), "Cutoff");
  EXPECT_EQ(Text(info.shortTitle), "Cutoff");
  EXPECT_EQ(info.flags, 1);
  EXPECT_EQ(info.defaultNormalizedValue, 0.25);
  EXPECT_EQ(param->getNormalized(), 0.25);
  EXPECT_EQ(param->GetValue().GetFloat(), 0.25f);

  param->SetName("");
  EXPECT_EQ(param->GetName(), "Undefined");
  EXPECT_EQ(Text(info.title), "Undefined");
  param->SetName(std::string(300, 'x'));
  EXPECT_EQ(Text(info.title), std::string(127, 'x'));
}

TEST_F(VstParamTest, SetNormalizedTellsDependentsOfRealChangesOnly) {
  auto param = Make(mNone, "", 0.5f);
  auto counter = Steinberg::owned(new ChangeCounter);
  param->addDependent(counter);
  EXPECT_FALSE(param->setNormalized(0.5));
  EXPECT_EQ(counter->mChanges, 0);
  EXPECT_TRUE(param->setNormalized(0.75));
  EXPECT_EQ(counter->mChanges, 1);
  EXPECT_FALSE(param->setNormalized(0.75));
  EXPECT_TRUE(param->setNormalized(NAN));
  EXPECT_EQ(param->getNormalized(), 0.);
  EXPECT_TRUE(param->setNormalized(7.));
  EXPECT_EQ(param->getNormalized(), 1.);
  EXPECT_EQ(counter->mChanges, 3);
  param->removeDependent(counter);
}

// Whatever the source, the host never reads a normalised value outside 0..1.
TEST_F(VstParamTest, AppliedValuesAreClampedOnEveryPath) {
  auto param = Make(mFour);
  auto counter = Steinberg::owned(new ChangeCounter);
  param->addDependent(counter);
  struct Case {
    float value;
    int source;
    double stored;
  };
  const Case cases[] = {{-0.5f, 0, 0.}, {1.5f, 1, 1.}, {NAN, 0, 0.}, {0.25f, 1, 0.25}, {-1.f, 2, 0.}, {3.f, 3, 1.}};
  for (const Case& c : cases) {
    ParamValue value;
    value.SetFloat(c.value);
    param->SetValue(value, c.source, NotifyNever);
    EXPECT_EQ(param->getNormalized(), c.stored) << c.value << " source " << c.source;
    EXPECT_EQ(param->GetValue().GetFloat(), static_cast<float>(c.stored));
  }
  EXPECT_EQ(counter->mChanges, 2); // sources 2 and 3 only
  param->removeDependent(counter);

  // A negative index is accepted as text, and clamped once applied.
  double normalized = 0.5;
  ASSERT_TRUE(param->fromString(Host("-2").c_str(), normalized));
  EXPECT_LT(normalized, 0.);
  ParamValue value;
  value.SetFloat(static_cast<float>(normalized));
  param->SetValue(value, 0, NotifyNever);
  EXPECT_EQ(param->getNormalized(), 0.);
}

TEST_F(VstParamTest, PlainValueText) {
  ParamMappingInfo mapping(0.f, 1000.f, Potard::kMappingLinear, 1.f);
  auto param = Make(mNone, "", 0.f, mapping);
  const std::pair<double, const char*> cases[] = {{0.1234, "123"},      {0.01234, "12.3"},    {0.001234, "1.23"},
                                                  {0.0001234, "0.123"}, {0.0000001, "0.000"}, {1., "1000"}};
  for (const auto& [normalized, expected] : cases) {
    Steinberg::Vst::String128 text;
    param->toString(normalized, text);
    EXPECT_EQ(Text(text), expected) << normalized;
  }
  EXPECT_EQ(FormatParamValue(0.0001f, -1), "0.00"); // the widgets' rule differs below 0.0005

  auto huge = Make(mNone, "", 0.f, ParamMappingInfo(0.f, 3e38f, Potard::kMappingLinear, 1.f));
  Steinberg::Vst::String128 text;
  huge->toString(1., text);
  EXPECT_EQ(Text(text).size(), 39u);
  huge->toString(1., nullptr); // nothing to write into
}

TEST_F(VstParamTest, ListText) {
  const std::vector<std::string> items = {"Sine", "Ré", "Saw"};
  auto param = Make(items);
  Steinberg::Vst::String128 text;
  param->toString(0.5, text);
  EXPECT_EQ(Text(text), "Ré");
  param->toString(NAN, text);
  EXPECT_EQ(Text(text), "Sine");
  param->toString(1., text);
  EXPECT_EQ(Text(text), "Saw");

  const std::vector<std::string> longItem = {std::string(200, 'y') + "é"};
  auto longParam = Make(longItem);
  longParam->toString(0., text);
  EXPECT_EQ(Text(text), std::string(127, 'y'));
}

TEST_F(VstParamTest, ListFromText) {
  const std::vector<std::string> items = {"Sine", "Ré", "Saw", "2"};
  auto param = Make(items);
  struct Case {
    const char* text;
    bool accepted;
    double normalized;
  };
  const Case cases[] = {
      {"Ré", true, 1. / 3.}, {"Saw", true, 2. / 3.}, {"2", true, 1.},       {"1", true, 1. / 3.}, {" 3 ", true, 1.},
      {"+1", true, 1. / 3.}, {"4", false, 0.},       {"Square", false, 0.}, {"saw", false, 0.},   {"", false, 0.},
  };
  for (const Case& c : cases) {
    double normalized = -7.;
    EXPECT_EQ(param->fromString(Host(c.text).c_str(), normalized), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_DOUBLE_EQ(normalized, c.normalized) << c.text;
    }
  }
  double normalized = 0.;
  EXPECT_FALSE(param->fromString(nullptr, normalized));
  const char16_t loneSurrogate[] = {0xD800, u'a', 0};
  EXPECT_FALSE(param->fromString(loneSurrogate, normalized));
}

TEST_F(VstParamTest, PlainFromText) {
  ParamMappingInfo mapping(0.f, 1000.f, Potard::kMappingLinear, 1.f);
  auto param = Make(mNone, "", 0.f, mapping);
  double normalized = 0.;
  ASSERT_TRUE(param->fromString(Host("  250.5 ms").c_str(), normalized));
  EXPECT_NEAR(normalized, 0.2505, 1e-6);
  ASSERT_TRUE(param->fromString(Host("+1e3").c_str(), normalized));
  EXPECT_EQ(normalized, 1.);
  ASSERT_TRUE(param->fromString(Host("5000").c_str(), normalized));
  EXPECT_EQ(normalized, 1.);
  EXPECT_FALSE(param->fromString(Host("abc").c_str(), normalized));
  EXPECT_FALSE(param->fromString(Host("").c_str(), normalized));
}

TEST_F(VstParamTest, TextIgnoresTheProcessLocale) {
  ParamMappingInfo mapping(0.f, 100.f, Potard::kMappingLinear, 1.f);
  auto param = Make(mNone, "", 0.f, mapping);
  ::Norvane::Test::CommaLocale comma;
  RecordProperty("c_locale", comma.CLocaleName().empty() ? "none installed" : comma.CLocaleName());
  Steinberg::Vst::String128 text;
  param->toString(0.125, text);
  EXPECT_EQ(Text(text), "12.5");
  double normalized = 0.;
  ASSERT_TRUE(param->fromString(Host("12.5").c_str(), normalized));
  EXPECT_DOUBLE_EQ(normalized, 0.125);
  EXPECT_EQ(FormatParamValue(2.25f, 2), "2.25");
}

} // namespace
} // namespace Norvane::WrapperLib
