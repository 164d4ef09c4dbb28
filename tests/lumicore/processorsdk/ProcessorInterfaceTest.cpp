#include "processorsdk/IProcessor.h"

#include "basictools/DynamicLibrary.h"
#include "tests/fixtures/processor/MinimalProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Norvane {
namespace {

using Test::MinimalProcessor;

// Reads fields as the host does: at fixed byte offsets of the object.
template <typename T>
T At(const void* object, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(object) + offset, sizeof(T));
  return value;
}

std::vector<uint32_t> Words(const void* object, std::size_t offset, int count) {
  std::vector<uint32_t> words;
  for (int i = 0; i < count; ++i)
    words.push_back(At<uint32_t>(object, offset + 4 * i));
  return words;
}

class RecordingHandler : public IProcessorHandler {
public:
  void Log(const char*, int32_t) override {}
  void DumpData(const void*, uint64_t) override {}
};

TEST(ProcessorLayout, ObjectsAtTheContractOffsets) {
  EXPECT_EQ(sizeof(Info_V6), 56u);
  Info_V6 info;
  info.mParameterNumber = 11;
  info.mNbMidiOutputPorts = 19;
  info.mMinSampleRate = 48000.0f;
  info.mMaxSampleRate = 96000.0f;
  EXPECT_EQ(At<uint32_t>(&info, 8), 11u);
  EXPECT_EQ(At<uint32_t>(&info, 40), 19u);
  EXPECT_EQ(At<float>(&info, 48), 48000.0f);
  EXPECT_EQ(At<float>(&info, 52), 96000.0f);

  MinimalProcessor processor;
  const char* base = reinterpret_cast<const char*>(&processor);
  EXPECT_EQ(reinterpret_cast<const char*>(&processor.mInfo3) - base, 8);
  EXPECT_EQ(reinterpret_cast<const char*>(&processor.mHandler) - base, 32);
  EXPECT_EQ(reinterpret_cast<const char*>(&processor.mInfo4) - base, 40);
  EXPECT_EQ(reinterpret_cast<const char*>(&processor.mInfo5) - base, 72);
  EXPECT_EQ(reinterpret_cast<const char*>(&processor.mInfo) - base, 104);
  EXPECT_EQ(sizeof(IProcessor_V9), 112u);
  EXPECT_EQ(At<Info_V6*>(&processor, 104), processor.mInfo);

  // The description seen through GetInfo is the record's run of fields after its table pointer.
  EXPECT_EQ(reinterpret_cast<const char*>(processor.GetInfo()), reinterpret_cast<const char*>(processor.mInfo) + 8);
}

TEST(ProcessorDefaults, GenerationNineWithoutOverrides) {
  MinimalProcessor p;
  EXPECT_TRUE(p.Reserved5());
  EXPECT_TRUE(p.Reserved6());
  EXPECT_TRUE(p.PushMidiEvent(nullptr));
  EXPECT_TRUE(p.BeginEvents());
  EXPECT_TRUE(p.EndParameterChanges());
  EXPECT_FALSE(p.Reserved20());
  EXPECT_FALSE(p.ProcessV1(nullptr));
  EXPECT_FALSE(p.ProcessV2(nullptr));
  EXPECT_FALSE(p.ProcessV3(nullptr));
  EXPECT_FALSE(p.ProcessV4(nullptr));
  uint32_t size = 4;
  EXPECT_FALSE(p.GetParameterData(0, nullptr, &size));
  EXPECT_FALSE(p.SetParameterData(0, nullptr, &size));

  int dummy = 0;
  const OutputValuePacket* values = reinterpret_cast<const OutputValuePacket*>(&dummy);
  const OutputDataPacket* data = reinterpret_cast<const OutputDataPacket*>(&dummy);
  const NorvaneMIDIPacket* midi = reinterpret_cast<const NorvaneMIDIPacket*>(&dummy);
  int32_t count = 7;
  EXPECT_TRUE(p.GetOutputValuePackets(&values, &count));
  EXPECT_EQ(values, nullptr);
  EXPECT_EQ(count, 0);
  count = 7;
  EXPECT_TRUE(p.GetOutputDataPackets(&data, &count));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(count, 0);
  count = 7;
  EXPECT_TRUE(p.GetOutputMidiEvents(&midi, &count));
  EXPECT_EQ(midi, nullptr);
  EXPECT_EQ(count, 0);

  for (float rate : {22050.0f, 44100.0f, 192000.0f})
    EXPECT_EQ(p.GetBlockSize(rate), 44u);
  EXPECT_EQ(p.GetAdditionalLatency(), 0u);
  EXPECT_FALSE(p.HasActivity());
  for (int version : {0, 6, 9, 42})
    EXPECT_EQ(p.GetInfoForVersion(version), p.mInfo);
  EXPECT_EQ(p.GetInfoVersion(), 9u);

  ProcessorParamInfo info{};
  uint32_t id = 0xFFFFFFFF;
  EXPECT_FALSE(p.GetParameterInfoByIndex(MinimalProcessor::kParameterCount, &id, &info));
  EXPECT_EQ(id, 0xFFFFFFFFu);
  EXPECT_TRUE(p.GetParameterInfoByIndex(3, &id, &info));
  EXPECT_EQ(id, 3u);
  EXPECT_STREQ(info.mName, "Param3");
}

TEST(ProcessorDefaults, InitializeWritesTheCountIntoEveryDescription) {
  MinimalProcessor p;
  const uint32_t n = MinimalProcessor::kParameterCount;
  EXPECT_EQ(Words(&p, 8, 6), (std::vector<uint32_t>{0, 2, 0, 3, 44, 3}));
  RecordingHandler handler;
  ASSERT_TRUE(p.Initialize(&handler, nullptr, 1000));
  EXPECT_EQ(p.mHandler, &handler);
  EXPECT_EQ(Words(&p, 8, 6), (std::vector<uint32_t>{n, 2, 0, 3, 44, 3}));
  EXPECT_EQ(Words(&p, 40, 7), (std::vector<uint32_t>{n, 2, 0, 3, 44, 4, 2}));
  EXPECT_EQ(Words(&p, 72, 8), (std::vector<uint32_t>{n, 2, 0, 3, 44, 5, 2, 1}));
  EXPECT_EQ(Words(p.mInfo, 8, 10), (std::vector<uint32_t>{n, 2, 0, 3, 44, 9, 2, 1, 0, 0}));

  // The host writes the block size in use back into the record; latency follows it.
  p.mInfo->mBlockSize = 96;
  EXPECT_EQ(p.GetLatency(), 96u);

  MinimalProcessor failing;
  failing.mInitializeHookResult = false;
  EXPECT_FALSE(failing.Initialize(&handler, nullptr, 0));
  EXPECT_TRUE(failing.Terminate());
}

// The host's side of the boundary: load the library, read the factory's texts at their offsets,
// check the processor's type across the boundary and destroy everything through the slots.
TEST(ProcessorLibrary, DrivenAcrossTheDlopenBoundary) {
  DynamicLibrary lib;
  ASSERT_TRUE(lib.LoadLib(LUMI_TEST_PROCESSOR_LIB, true)) << lib.mError;
  auto getFactory = reinterpret_cast<GetProcessorFactoryFn>(lib.GetSymbol("GetProcessorFactory"));
  ASSERT_NE(getFactory, nullptr);
  // Nothing but the entry point is exported.
  EXPECT_EQ(lib.GetSymbol("_ZN7Norvane13IProcessor_V6D2Ev"), nullptr);

  IProcessorFactory* factory = getFactory();
  ASSERT_NE(factory, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(factory) + 8, "1.6.5.6366");
  EXPECT_STREQ(reinterpret_cast<const char*>(factory) + 264, "Norvane");
  EXPECT_STREQ(reinterpret_cast<const char*>(factory) + 520, "Lumitone");
  EXPECT_EQ(factory->GetVersion(), 9);

  IProcessor* processor = factory->CreateProcessor();
  ASSERT_NE(processor, nullptr);
  EXPECT_NE(dynamic_cast<IProcessor_V4*>(processor), nullptr);
  auto* v9 = dynamic_cast<IProcessor_V9*>(processor);
  ASSERT_NE(v9, nullptr);
  RecordingHandler handler;
  ASSERT_TRUE(v9->Initialize(&handler, nullptr, 0));
  EXPECT_EQ(v9->GetInfo()[0], MinimalProcessor::kParameterCount);
  EXPECT_EQ(v9->GetInfoRecord()->mVersion, 9u);
  EXPECT_TRUE(v9->Terminate());
  delete processor; // through the destructor slot: frees the description record too (leak check)
  delete factory;
}

} // namespace
} // namespace Norvane
