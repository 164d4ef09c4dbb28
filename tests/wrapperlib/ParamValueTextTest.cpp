#include "wrapperlib/src/Params/ParamValueText.h"
#include "basictools/math/mapping/PotardMappingUtils.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/Params/ItemList.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Norvane::WrapperLib {
namespace {

using MappingTools::ParamMappingInfo;
namespace Potard = MappingTools::PotardMappingUtils;

TEST(FormatParamValue, AutomaticAndFixedPrecision) {
  struct Case {
    float value;
    int32_t precision;
    const char* expected;
  };
  const Case cases[] = {
      {0.0004f, -1, "0.00"}, {0.0005f, -1, "0.001"}, {0.999f, -1, "0.999"}, {1.f, -1, "1.00"},
      {9.999f, -1, "10.00"}, {99.94f, -1, "99.9"},   {100.f, -1, "100"},    {-0.0004f, -1, "0.00"},
      {-5.5f, -1, "-5.50"},  {2.5f, 0, "3"},         {-2.5f, 0, "-3"},      {-0.4f, 0, "0"},
      {1.25f, 1, "1.3"},     {1.f, 3, "1.000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatParamValue(c.value, c.precision), c.expected) << c.value << " / " << c.precision;
}

// A precision read from the description file may be anything: the decimals are bounded, and the
// rounding never overflows into "inf".
TEST(FormatParamValue, LargePrecisionsAreBounded) {
  EXPECT_EQ(FormatParamValue(1.5f, 400), "1.500000000");
  EXPECT_EQ(FormatParamValue(1.5f, std::numeric_limits<int32_t>::max()), "1.500000000");
  const std::string huge = FormatParamValue(3e38f, 9);
  EXPECT_EQ(huge.find("inf"), std::string::npos) << huge;
  EXPECT_EQ(huge.size(), 39u + 10u);
  EXPECT_EQ(FormatParamValue(std::numeric_limits<float>::infinity(), 2), "inf");
  EXPECT_EQ(FormatParamValue(NAN, -1).find("nan") != std::string::npos, true);
}

ParamMappingInfo WithPrecisions(int32_t precision, int32_t fine) {
  ParamMappingInfo mapping;
  mapping.SetPrecisions(precision, fine);
  return mapping;
}

TEST(FormatValue, AdaptiveModeShowsFineDigitsOnlyWhenNeeded) {
  struct Case {
    int32_t precision;
    int32_t fine;
    float value;
    const char* expected;
  };
  const Case cases[] = {
      {0, 2, 5.f, "5"},           {0, 2, 5.25f, "5.25"},   {0, 2, 5.2f, "5.20"},    {1, 3, 2.5f, "2.5"},
      {1, 3, 2.5004f, "2.5"},     {1, 3, 2.513f, "2.513"}, {3, 1, 2.513f, "2.513"}, {-1, 4, 1.f, "1.00"},
      {-1, 4, 1.2345f, "1.2345"}, {0, 50, 7.f, "7"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatValue(WithPrecisions(c.precision, c.fine), c.value, FormatAdaptive), c.expected)
        << c.precision << "/" << c.fine << " " << c.value;
  const ParamMappingInfo mapping = WithPrecisions(1, 3);
  EXPECT_EQ(FormatValue(mapping, 2.5004f, FormatWithPrecision), "2.5");
  EXPECT_EQ(FormatValue(mapping, 2.5004f, FormatWithFinetunePrecision), "2.500");
}

class ParamValueTextTest : public ::testing::Test {
protected:
  ParamValueTextTest() {
    mItems.mTexts = {"First", "Second", "Third"};
    mList.mItemList = &mItems;
    mList.mHasItemList = true;
    mPlain.mMapping = ParamMappingInfo(0.f, 200.f, Potard::kMappingLinear, 1.f);
  }
  static ParamValue Float(float value) {
    ParamValue result;
    result.SetFloat(value);
    return result;
  }
  ItemList mItems;
  ParameterDescriptor mList;
  ParameterDescriptor mPlain;
};

TEST_F(ParamValueTextTest, ListItemsAndUnits) {
  struct Case {
    float value;
    const char* unit;
    bool withUnit;
    const char* expected;
  };
  const Case cases[] = {
      {1.f, "", false, "Third"}, {1.f, "ms", true, "Third ms"}, {1.f, "ms", false, "Third"},
      {1.f, "", true, "Third"},  {0.4f, "", false, "Second"},   {-3.f, "", false, "First"},
      {NAN, "", false, "First"}, {0.f, "", false, "First"},
  };
  for (const Case& c : cases) {
    mList.mUnit = c.unit;
    EXPECT_EQ(GetParamValueText(mList, Float(c.value), c.withUnit), c.expected) << c.value << " " << c.unit;
  }
}

TEST_F(ParamValueTextTest, PlainValues) {
  mPlain.mUnit = "Hz";
  EXPECT_EQ(GetParamValueText(mPlain, Float(0.5f), true), "100 Hz");
  EXPECT_EQ(GetParamValueText(mPlain, Float(0.01f), false), "2.00");
  mPlain.mMapping.SetPrecisions(2, -1);
  EXPECT_EQ(GetParamValueText(mPlain, Float(0.5f), false), "100.00");
}

TEST_F(ParamValueTextTest, ThroughTheParamManager) {
  class Manager : public IParamManager {
  public:
    explicit Manager(const ParameterDescriptor& descriptor) : mDescriptor(descriptor) {}
    void BeginEdit(int, ParamId) override {}
    void PerformEdit(int, ParamId, const ParamValue&) override {}
    void EndEdit(int, ParamId) override {}
    BaseParameter* GetParameter(ParamId) override { return nullptr; }
    const ParameterDescriptor& GetDescriptor(ParamId id) const override {
      mAsked = id;
      return mDescriptor;
    }
    mutable ParamId mAsked = 0;
    const ParameterDescriptor& mDescriptor;
  } manager(mList);
  EXPECT_EQ(GetParamValueText(manager, 1000004, Float(0.5f), false), "Second");
  EXPECT_EQ(manager.mAsked, 1000004u);
}

} // namespace
} // namespace Norvane::WrapperLib
