// Scaling between the plug-in's normalised values and the processor's values, and the
// parameter packets made from them.
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessorHostTestSupport.h"
#include "wrapperlib/src/Params/ItemList.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include <gtest/gtest.h>

namespace Norvane::WrapperLib::HostTests {
namespace {

// An automatic list of `count` items (values 0 .. count - 1), or one with explicit values.
ItemList MakeList(int32_t count, std::vector<int32_t> explicitValues = {}) {
  ItemList list;
  const bool automatic = explicitValues.empty();
  for (int32_t i = 0; i < (automatic ? count : static_cast<int32_t>(explicitValues.size())); ++i) {
    list.mTexts.push_back("Item" + std::to_string(i));
    list.mProcessorValues.push_back(automatic ? i : explicitValues[i]);
  }
  list.mAutomatic = automatic;
  return list;
}

ParameterDescriptor ListParameter(ItemList* list, const std::string& name = "List") {
  ParameterDescriptor descriptor;
  descriptor.mName = name;
  descriptor.mHasItemList = true;
  descriptor.mItemList = list;
  return descriptor;
}

TEST(ParameterScaling, ContinuousValuesPassUnchanged) {
  ParameterDescriptor continuous;
  for (const uint32_t count : {0u, 1u, 4u, 1000u}) {
    float result = -1.0f;
    EXPECT_TRUE(PlugInHandler::ScaleParamValueToIProcessor(continuous, 0.73f, count, result));
    EXPECT_EQ(result, 0.73f);
    EXPECT_EQ(PlugInHandler::ScaleIProcessorValueToParam(continuous, 0.73f, count), 0.73f);
  }
}

TEST(ParameterScaling, ListValuesToTheProcessor) {
  ItemList four = MakeList(4);
  ItemList valued = MakeList(3, {0, 5, 9});
  ItemList one = MakeList(1);
  struct Case {
    ItemList* list;
    float value;
    uint32_t count;
    bool mapped;
    float result;
  };
  const std::vector<Case> cases = {
      {&four, 0.0f, 0, true, 0.0f},          {&four, 0.3f, 0, true, 1.0f / 3.0f},
      {&four, 0.6f, 0, true, 2.0f / 3.0f},   {&four, 1.0f, 0, true, 1.0f},
      {&four, 1.7f, 0, true, 1.0f},          {&four, -0.2f, 0, true, 0.0f},
      {&valued, 0.5f, 10, true, 5.0f / 9.0f}, {&valued, 0.0f, 10, true, 0.0f},
      {&valued, 0.5f, 4, false, 0.5f},       {&one, 0.0f, 0, true, 0.0f},
      {&one, 1.0f, 0, true, 0.0f},           {&four, 0.0f, 1, true, 0.0f},
      {&four, 0.6f, 1, false, 0.6f},
  };
  for (const Case& c : cases) {
    const ParameterDescriptor descriptor = ListParameter(c.list);
    float result = -1.0f;
    EXPECT_EQ(PlugInHandler::ScaleParamValueToIProcessor(descriptor, c.value, c.count, result), c.mapped)
        << c.value << " count " << c.count;
    EXPECT_FLOAT_EQ(result, c.result) << c.value << " count " << c.count;
  }
}

TEST(ParameterScaling, ProcessorValuesBackToTheList) {
  ItemList four = MakeList(4);
  ItemList one = MakeList(1);
  ItemList valued = MakeList(3, {0, 5, 9});
  EXPECT_FLOAT_EQ(PlugInHandler::ScaleIProcessorValueToParam(ListParameter(&four), 1.0f / 3.0f, 0), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(PlugInHandler::ScaleIProcessorValueToParam(ListParameter(&four), 1.0f, 0), 1.0f);
  EXPECT_EQ(PlugInHandler::ScaleIProcessorValueToParam(ListParameter(&one), 0.0f, 0), 0.0f);
  EXPECT_FLOAT_EQ(PlugInHandler::ScaleIProcessorValueToParam(ListParameter(&valued), 5.0f / 9.0f, 10), 0.5f);

  // A processor value that no item carries gives 0, logged.
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  EXPECT_EQ(PlugInHandler::ScaleIProcessorValueToParam(ListParameter(&valued, "Shape"), 0.3f, 10), 0.0f);
  EXPECT_TRUE(log.Capture().Contains("wrong value to map"));
  EXPECT_TRUE(log.Capture().Contains("[LOG] ## inDesc.mName = Shape"));
  EXPECT_TRUE(log.Capture().Contains("[LOG] ## processor_int = 3"));
}

TEST(ParameterScaling, UnmappableValueIsLoggedWithItsFigures) {
  ItemList valued = MakeList(3, {0, 5, 9});
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  float result = 0.0f;
  EXPECT_FALSE(PlugInHandler::ScaleParamValueToIProcessor(ListParameter(&valued, "Shape"), 0.5f, 4, result));
  for (const char* text : {"wrong value to map", "[LOG] ## desc.mName = Shape", "[LOG] ## desc_value_mapped = 5",
                           "[LOG] ## inProcessorValueNb = 4"})
    EXPECT_TRUE(log.Capture().Contains(text)) << text;
}

class ParameterPacketTest : public TestProcessorFixture {};

TEST_F(ParameterPacketTest, PacketsCarryTheProcessorsValue) {
  PlugInHandler& handler = Ready();
  ItemList four = MakeList(4);
  ParameterDescriptor mode = ListParameter(&four, "Mode");
  mode.mProcessorParamIndex = 1; // the processor declares 4 values for it
  ParameterDescriptor mix;
  mix.mProcessorParamIndex = 2;

  ProcessorParamChange packet{};
  {
    ::Norvane::Test::AllocationScope scope;
    EXPECT_TRUE(handler.CreateParameterPacket(mode, 0.6f, packet));
    EXPECT_EQ(scope.Count(), 0);
  }
  EXPECT_EQ(packet.mId, 1u);
  EXPECT_EQ(packet.mSampleOffset, 0);
  EXPECT_FLOAT_EQ(packet.mValue, 2.0f / 3.0f);
  EXPECT_TRUE(handler.CreateParameterPacket(mix, 0.42f, packet));
  EXPECT_EQ(packet.mId, 2u);
  EXPECT_EQ(packet.mValue, 0.42f);
}

TEST_F(ParameterPacketTest, NoPacketForAnUnknownId) {
  PlugInHandler& handler = Ready();
  ParameterDescriptor descriptor;
  descriptor.mName = "Ghost";
  descriptor.mProcessorParamIndex = 99;
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  ProcessorParamChange packet{};
  EXPECT_FALSE(handler.CreateParameterPacket(descriptor, 0.5f, packet));
  EXPECT_TRUE(log.Capture().Contains(
      "processor param id 99 (Ghost) not found on audio engine (map size is 4) 'TestProcessor'"));
}

// A list value the processor cannot take is logged and still sent, unconverted.
TEST_F(ParameterPacketTest, AnUnmappableValueTravelsUnconverted) {
  PlugInHandler& handler = Ready();
  ItemList valued = MakeList(3, {0, 5, 9});
  ParameterDescriptor shape = ListParameter(&valued, "Shape");
  shape.mProcessorParamIndex = 3; // the processor declares 3 values: 5 and 9 do not fit
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  ProcessorParamChange packet{};
  EXPECT_TRUE(handler.CreateParameterPacket(shape, 0.5f, packet));
  EXPECT_EQ(packet.mId, 3u);
  EXPECT_EQ(packet.mValue, 0.5f);
  EXPECT_TRUE(log.Capture().Contains("wrong value to map"));
  EXPECT_TRUE(log.Capture().Contains("couldnot map"));
  EXPECT_TRUE(handler.CreateParameterPacket(shape, 0.0f, packet)); // item 0 has value 0: fine
  EXPECT_EQ(packet.mValue, 0.0f);
}

TEST_F(ParameterPacketTest, NoPacketBeforeInitialisation) {
  Open();
  PlugInHandler& handler = CreateHandler();
  ParameterDescriptor descriptor;
  descriptor.mProcessorParamIndex = 0;
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  ProcessorParamChange packet{};
  EXPECT_FALSE(handler.CreateParameterPacket(descriptor, 0.5f, packet));
  EXPECT_TRUE(log.Capture().Contains(" The Pluginhandler is not initialized "));
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
