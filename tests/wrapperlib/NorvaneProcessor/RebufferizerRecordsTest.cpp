// The rebufferizer with an engine-block callback of its own: what the engine writes into its
// record (MIDI output, per-port MIDI) reaches the host one engine block late; the records'
// capacities and ports.
#include "tests/support/LogCapture.h"
#include "tests/wrapperlib/NorvaneProcessor/ProcessorHostTestSupport.h"

#include <gtest/gtest.h>

namespace Norvane::WrapperLib::HostTests {
namespace {

Info_V6 Layout(uint32_t midiOutputPorts) {
  Info_V6 info;
  info.mParameterNumber = 1;
  info.mNbOutputChannels = 2;
  info.mNbInputChannels = 2;
  info.mBlockSize = 44;
  info.mVersion = 9;
  info.mNbMidiOutputPorts = midiOutputPorts;
  return info;
}

TEST(RebufferizerRecords, EngineMidiOutputLeavesWithItsAudio) {
  Rebufferizer rebufferizer;
  rebufferizer.SetUp(Layout(2), 0);
  int32_t engineBlock = 0;
  auto engine = [&engineBlock](NorvaneProcessData& record) {
    auto* events = const_cast<NorvaneMIDIPacket*>(record.mOutEvents);
    events[0] = {0x90, static_cast<uint8_t>(engineBlock), 1, 0, 5, 3};
    record.mNbOutEvents = 1;
    MidiOutPortList* port = record.mMidiOutPorts[1];
    port->mEvents[0] = {0xB0, static_cast<uint8_t>(engineBlock), 2, 0, 7, 3};
    port->mNbEvents = 1;
    ++engineBlock;
    return true;
  };
  auto getter = [](uint32_t) { return 0.0f; };

  HostBlock block;
  std::vector<NorvaneMIDIPacket> portEvents[2] = {std::vector<NorvaneMIDIPacket>(1024),
                                                  std::vector<NorvaneMIDIPacket>(1024)};
  MidiOutPortList lists[2] = {{0, 0, portEvents[0].data()}, {0, 0, portEvents[1].data()}};
  MidiOutPortList* ports[2] = {&lists[0], &lists[1]};
  std::vector<std::pair<int64_t, int>> main;  // (absolute frame, engine block)
  std::vector<std::pair<int64_t, int>> port1;
  for (int64_t start = 0; start < 64 * 5; start += 64) {
    NorvaneProcessData& record = block.Prepare(64);
    lists[0].mNbEvents = lists[1].mNbEvents = 0;
    record.mMidiOutPorts = ports;
    record.mNbMidiOutPorts = 2;
    ASSERT_TRUE(rebufferizer.Process(record, getter, engine));
    for (int32_t i = 0; i < record.mNbOutEvents; ++i)
      main.emplace_back(start + record.mOutEvents[i].mSampleOffset, record.mOutEvents[i].mData1);
    for (int32_t i = 0; i < lists[1].mNbEvents; ++i)
      port1.emplace_back(start + portEvents[1][i].mSampleOffset, portEvents[1][i].mData1);
    EXPECT_EQ(lists[0].mNbEvents, 0);
  }
  ASSERT_GE(main.size(), 5u);
  for (std::size_t i = 0; i < main.size(); ++i) {
    EXPECT_EQ(main[i], std::make_pair(static_cast<int64_t>(44 * (i + 1) + 5), static_cast<int>(i)));
    EXPECT_EQ(port1[i], std::make_pair(static_cast<int64_t>(44 * (i + 1) + 7), static_cast<int>(i)));
  }
}

TEST(RebufferizerRecords, PortsAndCapacities) {
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  Rebufferizer rebufferizer;
  rebufferizer.SetUp(Layout(6), 0);
  EXPECT_TRUE(log.Capture().Contains(
      "The engine requires 6 slot midi outputs, but ProcessDataWithBuffers supports a maximum of 4"));
  const NorvaneProcessData& engine = rebufferizer.EngineRecord().mData;
  EXPECT_EQ(engine.mNbMidiOutPorts, 4);
  EXPECT_NE(GetMidiOutputPort(engine, 3), nullptr);
  EXPECT_EQ(GetMidiOutputPort(engine, 4), nullptr);
  EXPECT_TRUE(log.Capture().Contains("Trying to access a midi output buffer for an unknown slot"));

  NorvaneProcessData record{};
  EXPECT_EQ(FreeParameterChangeRoom(record), 16384);
  record.mNbParamChanges = 16000;
  EXPECT_EQ(FreeParameterChangeRoom(record), 384);
  record.mNbParamChanges = 20000;
  EXPECT_EQ(FreeParameterChangeRoom(record), 0);
}

// A reset drops the partial engine block and what the engine had not yet handed back: the next
// output is silence again.
TEST(RebufferizerRecords, ResetSilencesTheDelayedOutput) {
  Rebufferizer rebufferizer;
  rebufferizer.SetUp(Layout(0), 0);
  auto echo = [](NorvaneProcessData& record) {
    for (int32_t c = 0; c < record.mNbOutputs; ++c)
      for (int32_t i = 0; i < record.mNbFrames; ++i)
        record.mOutputs[c][i] = record.mInputs[c][i];
    return true;
  };
  auto getter = [](uint32_t) { return 0.0f; };
  HostBlock block;
  std::fill(block.mIn[0].begin(), block.mIn[0].end(), 1.0f);
  ASSERT_TRUE(rebufferizer.Process(block.Prepare(50), getter, echo));
  rebufferizer.Reset();
  EXPECT_EQ(rebufferizer.GetFillPosition(), 0);
  ASSERT_TRUE(rebufferizer.Process(block.Prepare(44), getter, echo));
  for (int32_t i = 0; i < 44; ++i)
    ASSERT_EQ(block.mOut[0][i], 0.0f) << i;
}

} // namespace
} // namespace Norvane::WrapperLib::HostTests
