#include "wrapperlib/src/Params/ParamIds.h"
#include "basictools/math/mapping/PotardMappingUtils.h"
#include "wrapperlib/src/Params/ControllerKeys.h"
#include "wrapperlib/src/Params/ParamKeys.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include <pluginterfaces/base/funknown.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace Norvane::WrapperLib {
namespace {

using MappingTools::MappedToNormalized;
using MappingTools::ParamMappingInfo;
namespace Potard = MappingTools::PotardMappingUtils;

TEST(ParamIds, DecodesSlotKindAndLocalIdentifier) {
  struct Case {
    ParamId id;
    bool internal;
    uint32_t slot;
    ParamId local;
    uint32_t index;
  };
  const Case cases[] = {
      {0x80000000u, true, 0, 0x80000000u, 0},
      {1000000u | 0x80000000u, true, 1, 0x80000000u, 0},
      {2000005u, false, 2, 5, 5},
      {1000001u | 0x80000000u, true, 1, 0x80000001u, 1},
      {999999u, false, 0, 999999u, 999999u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(IsInternalParam(c.id), c.internal);
    EXPECT_EQ(GetParamSlot(c.id), c.slot);
    EXPECT_EQ(GetSlotLocalParamId(c.id), c.local);
    EXPECT_EQ(GetParamIndex(c.id), c.index);
  }
  EXPECT_EQ(MakeVstParamId(2, 5), 2000005u);
  EXPECT_EQ(MakeInternalParamId(1, 1), 1000001u | 0x80000000u);
  EXPECT_EQ(MakeInternalParamId(0, 0), 0x80000000u);
}

ParamMappingInfo Linear(float min, float max) { return ParamMappingInfo(min, max, Potard::kMappingLinear, 1.f); }

TEST(ParamMappingInfoConversions, FlippedLinearRoundTrips) {
  ParamMappingInfo mapping = Linear(0.f, 10.f);
  mapping.SetReversed(true);
  EXPECT_FLOAT_EQ(mapping.NormalizedToValue(0.25f), 7.5f);
  EXPECT_FLOAT_EQ(MappedToNormalized(mapping, 7.5f), 0.25f);
}

TEST(ParamMappingInfoConversions, DegenerateAndOutOfRangeValues) {
  const ParamMappingInfo flat = Linear(3.f, 3.f);
  for (float plain : {-100.f, 3.f, 50.f})
    EXPECT_EQ(MappedToNormalized(flat, plain), 0.f) << plain;

  const ParamMappingInfo range = Linear(0.f, 10.f);
  EXPECT_EQ(MappedToNormalized(range, -5.f), 0.f);
  EXPECT_EQ(MappedToNormalized(range, 15.f), 1.f);
  EXPECT_EQ(MappedToNormalized(range, NAN), 0.f);
  EXPECT_EQ(range.NormalizedToValue(NAN), 0.f);
  EXPECT_EQ(range.NormalizedToValue(2.f), 10.f);

  const ParamMappingInfo reversedRange = Linear(10.f, 0.f);
  EXPECT_EQ(MappedToNormalized(reversedRange, 15.f), 0.f); // held at 10, the value of position 0
  EXPECT_EQ(MappedToNormalized(reversedRange, -5.f), 1.f); // held at 0
  EXPECT_FLOAT_EQ(MappedToNormalized(reversedRange, 2.5f), 0.75f);
  for (float position : {-1.f, 0.f, 0.3f, 1.f, 2.f}) {
    const float plain = reversedRange.NormalizedToValue(position);
    EXPECT_GE(plain, 0.f);
    EXPECT_LE(plain, 10.f);
  }
}

// A copy re-points its active mapping at its own mapping (or at the shared custom table), so it
// keeps working after the source is gone (ASan reports any reference left into the source).
TEST(ParamMappingInfoConversions, CopyOutlivesItsSource) {
  const MappingTools::TablePotardMapping table({1.f, 2.f, 8.f, 20.f});
  std::vector<std::unique_ptr<ParamMappingInfo>> sources;
  sources.push_back(std::make_unique<ParamMappingInfo>(0.f, 100.f, Potard::kMappingExp, 3.f));
  sources.push_back(std::make_unique<ParamMappingInfo>(1.f, 20.f, MappingTools::ParamMapping::FromCustom(table)));
  for (auto& source : sources) {
    const float positions[] = {0.f, 0.2f, 0.5f, 0.9f, 1.f};
    std::vector<float> expected;
    for (float p : positions)
      expected.push_back(source->NormalizedToValue(p));
    ParamMappingInfo copy(*source);
    ParamMappingInfo assigned;
    assigned = *source;
    source.reset();
    for (size_t i = 0; i < std::size(positions); ++i) {
      EXPECT_EQ(copy.NormalizedToValue(positions[i]), expected[i]);
      EXPECT_EQ(assigned.NormalizedToValue(positions[i]), expected[i]);
      EXPECT_NEAR(MappedToNormalized(copy, expected[i]), positions[i], 1e-4f);
    }
  }
}

TEST(ParameterDescriptorDefaults, NewDescriptor) {
  const ParameterDescriptor descriptor;
  EXPECT_EQ(descriptor.mFlags, 0x10003u);
  EXPECT_EQ(descriptor.mVstFlags, 1u);
  ASSERT_TRUE(descriptor.mDefaultValue.IsFloat());
  EXPECT_EQ(descriptor.mDefaultValue.GetFloat(), 0.5f);
  EXPECT_EQ(descriptor.mResetValue, 0.5f);
  EXPECT_EQ(descriptor.mProcessorTarget, 0u);
  EXPECT_EQ(descriptor.mProcessorParamIndex, -1);
  EXPECT_FALSE(descriptor.mPreProcessorParamIndex.has_value());
  EXPECT_EQ(descriptor.mReverseLinkMasterId, -1);
  EXPECT_EQ(descriptor.mItemList, nullptr);
  EXPECT_EQ(descriptor.mMappingCount, 1u);
  EXPECT_EQ(descriptor.mRpnScaleFactor, 1.f);
  EXPECT_EQ(descriptor.mMapping.GetMin(), 0.f);
  EXPECT_EQ(descriptor.mMapping.GetMax(), 1.f);
  EXPECT_EQ(descriptor.mMapping.GetPrecision(), -1);
  EXPECT_EQ(descriptor.GetItemCount(), 0u);
}

TEST(ParameterDescriptorDefaults, EmptyItemListIsOneSharedObject) {
  const ParameterDescriptor first;
  const ParameterDescriptor second = first;
  EXPECT_EQ(&first.GetItemList(), &EmptyItemList);
  EXPECT_EQ(&first.GetItemList(), &first.GetItemList());
  EXPECT_EQ(&second.GetItemList(), &first.GetItemList());
  EXPECT_EQ(&first.GetItemValues(), &EmptyItemValues);
  EXPECT_TRUE(first.GetItemList().empty());
}

TEST(WrapperKeys, PreferencesFileNameKeepsTheFolderWhenAppended) {
  EXPECT_EQ(ParamKeys::PrefFileName, "/tmp/plugin.pref.xml");
  const std::string folder = "/home/user/.local/share/Norvane/Lumitone";
  EXPECT_EQ(folder + std::string(ParamKeys::PrefFileName),
            "/home/user/.local/share/Norvane/Lumitone/tmp/plugin.pref.xml");
  EXPECT_EQ(ParamKeys::SlotPrefix, "_Slot");
}

TEST(WrapperKeys, InterfaceIdentifiersReadAsRegistryText) {
  const auto text = [](const ControllerKeys::InterfaceWords& words) {
    Steinberg::char8 buffer[64] = {};
    Steinberg::FUID(words[0], words[1], words[2], words[3]).toRegistryString(buffer);
    return std::string(buffer);
  };
  EXPECT_EQ(text(ControllerKeys::NksPluginIid), "{4E93AF45-A490-4C68-BF41-B535443028AE}");
  EXPECT_EQ(text(ControllerKeys::NksMetadataPluginIid), "{5F2E1675-46C2-4B61-8768-448753E4FD07}");
  EXPECT_EQ(text(ControllerKeys::NksHostIid), "{66CE0222-EF12-4867-A29B-88E1F6565E61}");
  EXPECT_EQ(ControllerKeys::AudioModuleClassId.size(), 16u);
}

} // namespace
} // namespace Norvane::WrapperLib
