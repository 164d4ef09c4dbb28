#include "tests/lumibridge/InstanceTestSupport.h"

#include <pluginterfaces/vst/ivstevents.h>

namespace Norvane::Test {
namespace {

using namespace Steinberg;
using MidiTest = InstanceTest;

AAX_CMidiPacket Packet(uint32_t at, unsigned char status, unsigned char d1, unsigned char d2, bool live = false) {
  AAX_CMidiPacket packet;
  packet.mTimestamp = at;
  packet.mLength = 3;
  packet.mData[0] = status;
  packet.mData[1] = d1;
  packet.mData[2] = d2;
  packet.mIsImmediate = live;
  return packet;
}

// The fixture maps CC 7 of channel 0 to "Mix" (1) and pitch bend of channel 2 to "Cutoff" (3);
// its "Program" (7) has 7 steps and takes program changes on every channel.
class MidiBlockTest : public MidiTest {
protected:
  FixtureProbe* Run(std::vector<AAX_CMidiPacket> packets, int32_t frames = 64) {
    AaxBlock block(frames);
    FakeMidiNode node(AAX_eMIDINodeType_LocalInput);
    node.input = std::move(packets);
    block.context.midiInputNode = &node;
    mParameters->GetFakeHost()->Process(&block.context);
    return mProbe;
  }
  std::vector<FixturePoint> Points() const { return {mProbe->points, mProbe->points + mProbe->pointCount}; }
  // What the ring carries to the controller at the next editor idle.
  std::vector<std::pair<uint32_t, double>> Ring() {
    const int32_t before = mProbe->controllerSetCount;
    mParameters->GetFakeHost()->Idle();
    std::vector<std::pair<uint32_t, double>> out;
    for (int32_t i = before; i < mProbe->controllerSetCount; ++i)
      out.emplace_back(mProbe->controllerSets[i].id, mProbe->controllerSets[i].value);
    return out;
  }
  void Start(int32_t parameterCount = 8, bool eventBus = true) {
    mProbe = Prepare();
    mProbe->parameterCount = parameterCount;
    mProbe->noEventBus = !eventBus;
    Make();
  }
  FixtureProbe* mProbe = nullptr;
};

TEST_F(MidiBlockTest, NotesAndPressureBecomeEventsAtTheirOffsets) {
  Start();
  Run({Packet(17, 0x99, 60, 127), Packet(20, 0x89, 60, 0, true), Packet(21, 0xA1, 0xC0, 0xFF),
       Packet(22, 0x90, 61, 0)});
  ASSERT_EQ(mProbe->eventCount, 4);
  const FixtureEvent& on = mProbe->events[0];
  EXPECT_EQ(on.type, Vst::Event::kNoteOnEvent);
  EXPECT_EQ(on.channel, 9);
  EXPECT_EQ(on.pitch, 60);
  EXPECT_EQ(on.velocity, 1.0f);
  EXPECT_EQ(on.offset, 17);
  EXPECT_EQ(mProbe->events[1].type, Vst::Event::kNoteOffEvent);
  EXPECT_EQ(mProbe->events[1].channel, 9);
  // Pressure keeps seven bits of its data bytes.
  EXPECT_EQ(mProbe->events[2].type, Vst::Event::kPolyPressureEvent);
  EXPECT_EQ(mProbe->events[2].channel, 1);
  EXPECT_EQ(mProbe->events[2].pitch, 0x40);
  EXPECT_EQ(mProbe->events[2].velocity, 1.0f);
  // A note on with velocity 0 stays a note on.
  EXPECT_EQ(mProbe->events[3].type, Vst::Event::kNoteOnEvent);
  EXPECT_EQ(mProbe->events[3].velocity, 0.0f);
  EXPECT_TRUE(Points().empty());
}

TEST_F(MidiBlockTest, EventsAndPointsOfALongBlockReachTheSubBlockTheyFallIn) {
  Start();
  Run({Packet(300, 0x90, 57, 100), Packet(260, 0xB0, 7, 127)}, 512);
  ASSERT_EQ(mProbe->eventCount, 1);
  EXPECT_EQ(mProbe->events[0].block, 1);
  EXPECT_EQ(mProbe->events[0].offset, 300 - 256);
  ASSERT_EQ(mProbe->pointCount, 1);
  EXPECT_EQ(mProbe->points[0].block, 1);
  EXPECT_EQ(mProbe->points[0].offset, 260 - 256);
}

TEST_F(MidiBlockTest, MappedMessagesBecomeParameterChangesAndReachTheController) {
  Start();
  struct Case {
    const char* name;
    AAX_CMidiPacket packet;
    uint32_t id;
    double value;
    bool ring;
  };
  const Case cases[] = {
      {"controller 7", Packet(11, 0xB0, 7, 64), 1, 64.0 / 127.0, true},
      {"pitch bend centre", Packet(5, 0xE2, 0, 64), 3, 8192.0 / 16383.0, true},
      {"pitch bend top", Packet(6, 0xE2, 127, 127), 3, 1.0, true},
      {"program 3", Packet(9, 0xC4, 3, 0), 7, 3.0 / 7.0, false},
  };
  for (const Case& c : cases) {
    mProbe->pointCount = 0;
    Run({c.packet});
    ASSERT_EQ(mProbe->pointCount, 1) << c.name;
    EXPECT_EQ(mProbe->points[0].id, c.id) << c.name;
    EXPECT_EQ(mProbe->points[0].offset, static_cast<int32_t>(c.packet.mTimestamp)) << c.name;
    EXPECT_DOUBLE_EQ(mProbe->points[0].value, c.value) << c.name;
    const auto ring = Ring();
    if (c.ring)
      EXPECT_EQ(ring, (std::vector<std::pair<uint32_t, double>>{{c.id, c.value}})) << c.name;
    else
      EXPECT_TRUE(ring.empty()) << c.name;
  }
  EXPECT_NEAR(8192.0 / 16383.0, 0.50003, 1e-5);
}

TEST_F(MidiBlockTest, UnmappedAndMalformedMessagesProduceNothing) {
  Start();
  Run({Packet(1, 0xC0, 8, 0),      // beyond the program parameter's 7 steps
       Packet(2, 0xF8, 0, 0),      // clock
       Packet(3, 0xBF, 200, 64),   // no such controller: past the last channel's table
       Packet(4, 0xB2, 129, 64),   // the mapped pitch-bend slot is not a controller
       Packet(5, 0xB1, 7, 64),     // controller 7 is mapped on channel 0 only
       Packet(6, 0xE0, 0, 64),     // pitch bend unmapped on this channel
       Packet(7, 0xD2, 50, 0),     // no aftertouch mapping
       Packet(8, 0x3C, 60, 100)}); // a data byte in the status place
  EXPECT_EQ(mProbe->pointCount, 0);
  EXPECT_EQ(mProbe->eventCount, 0);
  EXPECT_TRUE(Ring().empty());
}

TEST_F(MidiBlockTest, ProgramChangesNeedAProgramParameter) {
  Start(7); // "Program" is not among the plug-in's parameters
  Run({Packet(1, 0xC0, 3, 0)});
  EXPECT_EQ(mProbe->pointCount, 0);
}

TEST_F(MidiBlockTest, NotesAreDroppedWithoutAnEventInputBus) {
  Start(8, false);
  Run({Packet(1, 0x90, 60, 100), Packet(2, 0xA0, 60, 100), Packet(3, 0xB0, 7, 127)});
  EXPECT_FALSE(mProbe->hadEvents);
  EXPECT_EQ(mProbe->eventCount, 0);
  EXPECT_EQ(mProbe->pointCount, 1);
}

TEST_F(MidiBlockTest, TheRingKeeps128ChangesUntilTheEditorIdles) {
  Start();
  std::vector<AAX_CMidiPacket> packets;
  for (int i = 0; i < 130; ++i)
    packets.push_back(Packet(0, 0xB0, 7, static_cast<unsigned char>(i)));
  Run(packets);
  // The last kept change, not the last sent one, is what the controller gets.
  EXPECT_EQ(Ring(), (std::vector<std::pair<uint32_t, double>>{{1, 127.0 / 127.0}}));
  Run({Packet(0, 0xB0, 7, 3)});
  EXPECT_EQ(Ring(), (std::vector<std::pair<uint32_t, double>>{{1, 3.0 / 127.0}}));
}

} // namespace
} // namespace Norvane::Test
