#include "wrapperlib/src/Params/NKSHostNotifier.h"
#include "wrapperlib/src/Params/ControllerKeys.h"
#include "wrapperlib/src/Params/NKSInterfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {
namespace {

using Bytes = std::vector<uint8_t>;

struct Call {
  int opcode; // 0 for the VST3 interface
  int32_t index;
  int64_t value;
  Bytes bytes; // the data sent, or the capability text
  float option;
  AEffect* effect;
};

// The host's VST3 NKS interface.
class FakeNKSHost : public nks::INKSHost {
public:
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, nks::INKSHost::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
      *obj = this;
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
  Steinberg::int64 PLUGIN_API VendorSpecific(Steinberg::int32 index, Steinberg::int64 size, void* data,
                                             float option) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    mCalls.push_back({0, index, size, Bytes(bytes, bytes + size), option, nullptr});
    return mAnswer;
  }

  std::vector<Call> mCalls;
  Steinberg::int64 mAnswer = 1;
};

// The VST2 host: one callback for the process, so its answers and calls are static.
struct Vst2Host {
  static t_fstPtrInt Callback(AEffect* effect, int opcode, int index, t_fstPtrInt value, void* const ptr,
                              float option) {
    const auto* bytes = static_cast<const uint8_t*>(ptr);
    if (opcode == audioMasterCanDo) {
      const std::string text = static_cast<const char*>(ptr);
      sCalls.push_back({opcode, index, value, Bytes(text.begin(), text.end()), option, effect});
      return sCanDoAnswer;
    }
    sCalls.push_back({opcode, index, value, Bytes(bytes, bytes + value), option, effect});
    return sVendorAnswer;
  }
  static inline std::vector<Call> sCalls;
  static inline t_fstPtrInt sCanDoAnswer = 1;
  static inline t_fstPtrInt sVendorAnswer = 1;
};

// The VST2 effect object: asks the host's capability through the same callback.
class FakeVst2Effect : public IVst2Effect {
public:
  explicit FakeVst2Effect(bool editor, audioMasterCallback callback = &Vst2Host::Callback)
      : mEditor(editor), mCallback(callback) {}
  bool HasEditor() const override { return mEditor; }
  AEffect* GetEffectRecord() override { return &mRecord; }
  int32_t CanHostDo(const char* capability) override { return QueryHostCapability(mCallback, &mRecord, capability); }

  AEffect mRecord{};
  bool mEditor;
  audioMasterCallback mCallback;
};

class NKSHostNotifierTest : public ::testing::Test {
protected:
  void SetUp() override {
    Vst2Host::sCalls.clear();
    Vst2Host::sCanDoAnswer = 1;
    Vst2Host::sVendorAnswer = 1;
  }
  // Every send of the notifier, and whether each was delivered.
  static std::vector<bool> SendAll(NKSHostNotifier& notifier) {
    uint8_t byte = 7;
    return {notifier.NotifyHost20(60, 17), notifier.NotifyHost19(1, 2), notifier.NotifyHost22(3),
            notifier.SendVendorSpecific(5, &byte, 1)};
  }
  static const Bytes kCapability;
};

const Bytes NKSHostNotifierTest::kCapability = [] {
  const std::string text = "NIMKPIVendorSpecificCallbacks";
  return Bytes(text.begin(), text.end());
}();

TEST_F(NKSHostNotifierTest, InterfaceIdentifiersAreTheControllerKeys) {
  using Steinberg::FUID;
  const auto fuid = [](const ControllerKeys::InterfaceWords& w) { return FUID(w[0], w[1], w[2], w[3]); };
  EXPECT_EQ(FUID::fromTUID(nks::INKS1Plugin::iid.toTUID()), fuid(ControllerKeys::NksPluginIid));
  EXPECT_EQ(FUID::fromTUID(nks::INKSMetadataPlugin::iid.toTUID()), fuid(ControllerKeys::NksMetadataPluginIid));
  EXPECT_EQ(FUID::fromTUID(nks::INKSHost::iid.toTUID()), fuid(ControllerKeys::NksHostIid));
  EXPECT_EQ(FUID::fromTUID(Steinberg::getTUID<nks::INKSHost>()), fuid(ControllerKeys::NksHostIid));
  // A host context hands the interface out by that identifier.
  FakeNKSHost host;
  Steinberg::FUnknownPtr<nks::INKSHost> face(static_cast<Steinberg::FUnknown*>(&host));
  EXPECT_EQ(face.get(), &host);
}

TEST_F(NKSHostNotifierTest, NothingBoundSendsNothing) {
  FakeVst2Effect effectWithoutCallback(true, nullptr);
  struct Binding {
    const char* what;
    IVst2Effect* effect;
    audioMasterCallback callback;
  };
  const Binding bindings[] = {
      {"nothing", nullptr, nullptr},
      {"callback without effect", nullptr, &Vst2Host::Callback},
      {"effect without callback", &effectWithoutCallback, nullptr},
  };
  for (const Binding& b : bindings) {
    SCOPED_TRACE(b.what);
    NKSHostNotifier notifier;
    notifier.SetVst2Transport(b.effect, b.callback);
    EXPECT_FALSE(notifier.IsNKSHost());
    EXPECT_EQ(SendAll(notifier), std::vector<bool>(4, false));
    EXPECT_TRUE(Vst2Host::sCalls.empty());
  }
}

TEST_F(NKSHostNotifierTest, Vst2EffectWithoutEditorIsNoNKSHost) {
  FakeVst2Effect effect(false);
  NKSHostNotifier notifier;
  notifier.SetVst2Transport(&effect, &Vst2Host::Callback);
  EXPECT_FALSE(notifier.IsNKSHost());
  EXPECT_EQ(SendAll(notifier), std::vector<bool>(4, false));
  EXPECT_TRUE(Vst2Host::sCalls.empty());
}

TEST_F(NKSHostNotifierTest, Vst2CapabilityAnswers) {
  const std::pair<t_fstPtrInt, bool> cases[] = {{0, false}, {1, true}, {-1, true}, {2, true}};
  for (const auto& [answer, isHost] : cases) {
    SCOPED_TRACE(answer);
    Vst2Host::sCalls.clear();
    Vst2Host::sCanDoAnswer = answer;
    FakeVst2Effect effect(true);
    NKSHostNotifier notifier;
    notifier.SetVst2Transport(&effect, &Vst2Host::Callback);
    EXPECT_EQ(notifier.IsNKSHost(), isHost);
    ASSERT_EQ(Vst2Host::sCalls.size(), 1u);
    const Call& query = Vst2Host::sCalls[0];
    EXPECT_EQ(query.opcode, 37);
    EXPECT_EQ(query.bytes, kCapability);
    EXPECT_EQ(query.effect, &effect.mRecord);
  }
}

TEST_F(NKSHostNotifierTest, DeliveryAnswersDifferByTransport) {
  const t_fstPtrInt answers[] = {0, 1, 2, -1};
  const bool vst3Delivered[] = {false, true, true, true};
  const bool vst2Delivered[] = {false, true, false, false};
  for (std::size_t i = 0; i < std::size(answers); ++i) {
    SCOPED_TRACE(answers[i]);
    uint8_t byte = 1;
    FakeNKSHost host;
    host.mAnswer = answers[i];
    NKSHostNotifier vst3;
    vst3.SetHostInterface(&host);
    EXPECT_EQ(vst3.SendVendorSpecific(20, &byte, 1), vst3Delivered[i]);

    Vst2Host::sVendorAnswer = answers[i];
    FakeVst2Effect effect(true);
    NKSHostNotifier vst2;
    vst2.SetVst2Transport(&effect, &Vst2Host::Callback);
    EXPECT_EQ(vst2.SendVendorSpecific(20, &byte, 1), vst2Delivered[i]);
  }
}

TEST_F(NKSHostNotifierTest, NotificationsCarryTheirIndexAndBytes) {
  FakeNKSHost host;
  NKSHostNotifier vst3;
  vst3.SetHostInterface(&host);
  EXPECT_TRUE(vst3.IsNKSHost());
  EXPECT_EQ(SendAll(vst3), std::vector<bool>(4, true));

  FakeVst2Effect effect(true);
  NKSHostNotifier vst2;
  vst2.SetVst2Transport(&effect, &Vst2Host::Callback);
  EXPECT_EQ(SendAll(vst2), std::vector<bool>(4, true));

  struct Expected {
    int32_t index;
    Bytes bytes;
  };
  const Expected expected[] = {{0x4B490014, {0x3C, 0x11}}, {0x4B490013, {1, 2}}, {0x4B490016, {3}}, {0x4B490005, {7}}};
  ASSERT_EQ(host.mCalls.size(), std::size(expected));
  std::vector<Call> vst2Sends;
  for (const Call& call : Vst2Host::sCalls)
    if (call.opcode != 37)
      vst2Sends.push_back(call);
  ASSERT_EQ(vst2Sends.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const Call& v3 = host.mCalls[i];
    EXPECT_EQ(v3.index, expected[i].index);
    EXPECT_EQ(v3.value, static_cast<int64_t>(expected[i].bytes.size()));
    EXPECT_EQ(v3.bytes, expected[i].bytes);
    EXPECT_EQ(v3.option, 0.f);
    const Call& v2 = vst2Sends[i];
    EXPECT_EQ(v2.opcode, 35);
    EXPECT_EQ(v2.index, expected[i].index);
    EXPECT_EQ(v2.value, static_cast<int64_t>(expected[i].bytes.size()));
    EXPECT_EQ(v2.bytes, expected[i].bytes);
    EXPECT_EQ(v2.option, 0.f);
    EXPECT_EQ(v2.effect, &effect.mRecord);
  }
}

TEST_F(NKSHostNotifierTest, Vst3InterfaceWinsOverVst2) {
  FakeNKSHost host;
  host.mAnswer = 2;
  Vst2Host::sCanDoAnswer = 0;
  FakeVst2Effect effect(true);
  NKSHostNotifier notifier;
  notifier.SetVst2Transport(&effect, &Vst2Host::Callback);
  notifier.SetHostInterface(&host);
  EXPECT_TRUE(notifier.IsNKSHost());
  EXPECT_TRUE(notifier.NotifyHost20(60, 17));
  EXPECT_EQ(host.mCalls.size(), 1u);
  EXPECT_TRUE(Vst2Host::sCalls.empty());

  notifier.SetHostInterface(nullptr); // terminate: back to the VST2 transport, whose host declines
  EXPECT_FALSE(notifier.IsNKSHost());
  EXPECT_FALSE(notifier.NotifyHost20(60, 17));
  EXPECT_EQ(host.mCalls.size(), 1u);
}

TEST_F(NKSHostNotifierTest, HandleVendorSpecificAnswersTheHostsQueries) {
  struct Case {
    int32_t index;
    Bytes written;      // over a buffer of 0xAA bytes; empty: nothing written
    int64_t answer;     // with a pointer
    int64_t nullAnswer; // with a null pointer
  };
  const Case cases[] = {
      {0x4E49000C, {3, 0, 0, 0}, 1, 0},
      {0x4E49000D, {0, 0, 0, 0}, 1, 0},
      {0x4E49001C, {1}, 1, 0},
      {0x4E490020, {2, 0, 0, 0, 0, 0, 0, 0}, 1, 0},
      {0x4E69000C, {4, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1},
      {0x4E69000D, {4, 0, 0, 0, 0, 0, 0, 0, 1}, 1, 1},
      {0x4E690016, {1, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1},
      {0x4E69001C, {1, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1},
      {0x4E690020, {8, 0, 0, 0, 0, 0, 0, 0, 1}, 1, 1},
      {0x4E490014, {}, 0, 0}, // unlisted command of a listed family
      {0x4E690013, {}, 0, 0},
      {0x4B490014, {}, 0, 0}, // the plug-in's own family
      {0x0000000C, {}, 0, 0},
      {static_cast<int32_t>(0xCE49000C), {}, 0, 0}, // the high bit is part of the family
  };
  const NKSHostNotifier notifier;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index);
    Bytes buffer(16, 0xAA);
    EXPECT_EQ(notifier.HandleVendorSpecific(c.index, 0, buffer.data()), c.answer);
    Bytes expected = c.written;
    expected.resize(16, 0xAA);
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(notifier.HandleVendorSpecific(c.index, 0, nullptr), c.nullAnswer);
  }
}

TEST_F(NKSHostNotifierTest, HostNotificationsArePrinted) {
  struct Case {
    int32_t index;
    int64_t value;
    uint64_t data; // as the host's bytes
    bool withPointer;
    int64_t answer;
    std::string printed;
  };
  const Case cases[] = {
      {0x6E69000D, 4, 2, true, 1, "Set the plugin to compact view\n"},
      {0x6E69000D, 4, 1, true, 1, "Set the plugin to big view\n"},
      {0x6E69000D, 4, 0, true, 1, "Set the plugin to not embedded view\n"},
      {0x6E69000D, 4, 7, true, 1, "Set the plugin to not embedded view\n"},
      {0x6E69000D, 8, 2, true, 0, ""},
      {0x6E69000D, 4, 2, false, 0, ""},
      {0x6E690020, 8, 12345678901234ull, true, 1, "Current host version is: 12345678901234\n"},
      {0x6E690020, 8, 0xFFFFFFFFFFFFFFFFull, true, 1, "Current host version is: 18446744073709551615\n"},
      {0x6E690020, 4, 5, true, 0, ""},
      {0x6E690020, 8, 5, false, 0, ""},
      {0x6E69000C, 4, 2, true, 0, ""},
  };
  const NKSHostNotifier notifier;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index << " value " << c.value << " data " << c.data);
    std::ostringstream printed;
    std::streambuf* saved = std::cout.rdbuf(printed.rdbuf());
    uint64_t data = c.data; // a 32-bit mode is the low half on this little-endian machine
    const int64_t answer = notifier.HandleVendorSpecific(c.index, c.value, c.withPointer ? &data : nullptr);
    std::cout.rdbuf(saved);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(printed.str(), c.printed);
  }
}

} // namespace
} // namespace Norvane::WrapperLib
