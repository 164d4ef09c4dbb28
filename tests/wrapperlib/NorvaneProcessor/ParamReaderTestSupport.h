#pragma once

#include "tests/wrapperlib/NorvaneProcessor/DescriptionTestSupport.h"
#include "wrapperlib/src/NorvaneProcessor/ContentLoaderParams.h"
#include "wrapperlib/src/NorvaneProcessor/HostInfo.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Norvane::WrapperLib::DescriptionTests {

// What one reading of the parameter containers did, as its helper saw it.
struct ReadRecord {
  std::optional<uint64_t> vstCounted;
  std::optional<uint64_t> internalCounted;
  uint64_t vstRead = 0;
  uint64_t internalRead = 0;
  const ParameterDescriptor* firstVst = nullptr;
  bool firstVstMoved = false;
};

// A helper that records counts and reads, and lets a test act on each parameter read.
class RecordingHelper : public ContentLoader::ParametersParsingHelper {
public:
  using OnRead = std::function<void(RecordingHelper&, ParameterDescriptor&)>;
  RecordingHelper(ReadRecord& record, OnRead onRead, InstrumentParamDesc& set, bool isVst, bool helpers, bool allow,
                  bool byDefault)
      : ParametersParsingHelper(set, isVst, helpers, allow, byDefault), mRecord(record), mOnRead(std::move(onRead)) {}

  ~RecordingHelper() override {
    for (const auto& [node, count] : GetCountTable()) {
      const std::string_view tag(node->name(), node->name_size());
      if (tag == "vst")
        mRecord.vstCounted = count;
      else if (tag == "internal")
        mRecord.internalCounted = count;
    }
    WatchFirst();
  }

  void OnParamRead(ParameterDescriptor& descriptor, const XmlNode*) override {
    ++(IsVst() ? mRecord.vstRead : mRecord.internalRead);
    WatchFirst();
    if (mOnRead)
      mOnRead(*this, descriptor);
  }

private:
  // Descriptor 0 must stay where it was first seen, however many follow it.
  void WatchFirst() {
    const auto& list = GetDescriptorSet().GetVstParamDescriptors();
    if (list.empty())
      return;
    if (!mRecord.firstVst)
      mRecord.firstVst = &list[0];
    else if (mRecord.firstVst != &list[0])
      mRecord.firstVstMoved = true;
  }

  ReadRecord& mRecord;
  OnRead mOnRead;
};

class RecordingLoader : public ContentLoader {
public:
  RecordingLoader(int32_t instrument, bool readProcessors, std::vector<std::string> controllers, ReadRecord& record,
                  RecordingHelper::OnRead onRead)
      : ContentLoader(instrument, readProcessors, std::move(controllers)), mRecord(record), mOnRead(std::move(onRead)) {
  }

protected:
  std::unique_ptr<ParametersParsingHelper> CreateParametersParsingHelper(InstrumentParamDesc& set, bool isVst,
                                                                         bool helpers, bool allow,
                                                                         bool byDefault) override {
    return std::make_unique<RecordingHelper>(mRecord, mOnRead, set, isVst, helpers, allow, byDefault);
  }

private:
  ReadRecord& mRecord;
  RecordingHelper::OnRead mOnRead;
};

// Reads parameter containers against the main processor "Main", already in the store as the
// plug-in's own read leaves it. Loads skip the MIDI CC helpers unless asked (read-processors).
class ParamReaderTest : public DescriptionTest {
protected:
  void SetUp() override {
    DescriptionTest::SetUp();
    ProcessorDescriptors::GetInstance()->AddDescriptor("x86_64-linux/Lumicore.so", "Main", true);
  }
  void TearDown() override {
    HostInfo::SetHostTypeOverride(std::nullopt);
    HostInfo::SetTestHostOverride(std::nullopt);
    DescriptionTest::TearDown();
  }

  std::unique_ptr<ContentLoader> MakeLoader(int32_t instrument, bool readProcessors) override {
    mRecord = ReadRecord{};
    return std::make_unique<RecordingLoader>(instrument, readProcessors, mControllerNames, mRecord, mOnRead);
  }

  // A description of the two containers (and `extra` before them) under a file name of its own.
  LoadOutcome LoadParams(const std::string& vst, const std::string& internal = "", const std::string& extra = "",
                         const std::string& rootAttributes = R"(version="1.0.0")", bool readProcessors = false) {
    const std::string body = extra + "\n<vst>" + vst + "</vst>\n<internal>" + internal + "</internal>";
    return LoadText(RawDocument(body, rootAttributes), readProcessors, "params" + std::to_string(mLoads++) + ".xml");
  }
  // The load must succeed; the counted and read numbers must agree.
  void ExpectLoaded(const LoadOutcome& outcome) {
    ASSERT_EQ(outcome.status, 1) << outcome.error;
    EXPECT_EQ(mRecord.vstCounted, mRecord.vstRead);
    EXPECT_EQ(mRecord.internalCounted, mRecord.internalRead);
    EXPECT_FALSE(mRecord.firstVstMoved);
  }
  void ExpectError(const LoadOutcome& outcome, const std::string& error) {
    EXPECT_EQ(outcome.status, 2) << error;
    EXPECT_EQ(outcome.error, error);
  }

  std::optional<ParamId> Id(const std::string& name) const { return Set().GetParamIdFromName(name); }
  const ParameterDescriptor& Param(const std::string& name) const {
    const std::optional<ParamId> id = Id(name);
    if (!id) {
      ADD_FAILURE() << "no parameter " << name;
      return Set().GetFallbackDescriptor();
    }
    return Set().GetDescriptor(*id);
  }
  // The names of the declared parameters (those before the built-ins) of a list.
  std::vector<std::string> DeclaredNames(bool vst, std::size_t count) const {
    const auto& list = vst ? Set().GetVstParamDescriptors() : Set().GetInternalParamDescriptors();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count && i < list.size(); ++i)
      names.push_back(list[i].mName);
    return names;
  }
  std::vector<uint8_t> DataOf(const ParamValue& value) const {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    value.GetData(data, size);
    return value.IsFloat() ? std::vector<uint8_t>{} : std::vector<uint8_t>(data, data + size);
  }

  ReadRecord mRecord;
  RecordingHelper::OnRead mOnRead;
  std::vector<std::string> mControllerNames;
  int mLoads = 0;
};

} // namespace Norvane::WrapperLib::DescriptionTests
