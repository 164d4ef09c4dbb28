#include "wrapperlib/src/GUI/StandaloneHostNotifier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace Norvane::JuceNorvaneLib {
namespace {

// Decodes each notification by its kind, the way the standalone application would.
class RecordingHostListener : public IStandaloneHostNotifierListener {
public:
  struct Received {
    int32_t kind;
    bool null;
    std::vector<unsigned char> bytes; // fixed-size payloads
    std::string text;                 // text kinds
    uint64_t count = 0;               // list kinds
    std::vector<unsigned char> firstRecordHead;
  };

  void OnNotification(int32_t kind, const void* payload) override {
    Received r{kind, payload == nullptr, {}, {}, 0, {}};
    if (payload) {
      const auto* bytes = static_cast<const unsigned char*>(payload);
      if (kind == 1 || kind == 2 || kind == 5 || kind == 6)
        r.text = static_cast<const char*>(payload);
      else if (kind == 4 || kind == 12 || kind == 14)
        r.bytes.assign(bytes, bytes + 1);
      else if (kind == 8)
        r.bytes.assign(bytes, bytes + 2);
      else if (kind == 9 || kind == 10 || kind == 17 || kind == 18)
        r.bytes.assign(bytes, bytes + 4);
      else if (kind == 13) {
        const auto* list = static_cast<const StandaloneListPayload*>(payload);
        r.count = list->mCount;
        const auto* first = static_cast<const unsigned char*>(list->mFirst);
        r.firstRecordHead.assign(first, first + 4);
      }
    }
    mReceived.push_back(r);
  }
  const Received* Find(int32_t kind) const {
    for (const Received& r : mReceived)
      if (r.kind == kind)
        return &r;
    return nullptr;
  }
  int Count(int32_t kind) const {
    int n = 0;
    for (const Received& r : mReceived)
      n += r.kind == kind ? 1 : 0;
    return n;
  }
  std::vector<Received> mReceived;
};

int32_t IntOf(const std::vector<unsigned char>& bytes) {
  int32_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

std::vector<StandaloneMidiEventRecord> Events(int count, unsigned char tag) {
  std::vector<StandaloneMidiEventRecord> events(static_cast<std::size_t>(count));
  for (auto& event : events)
    event.fill(std::byte{tag});
  return events;
}

TEST(StandaloneHostNotifierTest, KeepsTheLatestPayloadPerKindUntilAListenerAttaches) {
  StandaloneHostNotifier notifier;
  RecordingHostListener listener;
  notifier.NotifyInt10(1);
  notifier.NotifyInt10(2);
  notifier.NotifyText5("");
  notifier.NotifyText6("six");
  notifier.NotifyText1("dropped");
  notifier.NotifyText2("");
  notifier.NotifyMidiEvents13(Events(2, 0xA));
  notifier.NotifyMidiEvents13(Events(3, 0xB));
  notifier.NotifyMidiEvents13(Events(1, 0xC));
  notifier.NotifyPair3(&listener, 7);
  notifier.NotifyPointer11(&listener);
  notifier.NotifyIdList16({1, 2});
  notifier.NotifyBytes8(3, 4);
  notifier.NotifySampleRateRange(22050, 192000);

  notifier.SetHostListener(&listener);
  ASSERT_EQ(listener.Count(10), 1);
  EXPECT_EQ(IntOf(listener.Find(10)->bytes), 2);
  ASSERT_NE(listener.Find(5), nullptr);
  EXPECT_TRUE(listener.Find(5)->null);
  EXPECT_EQ(listener.Find(6)->text, "six");
  EXPECT_EQ(listener.Find(1), nullptr);
  EXPECT_TRUE(listener.Find(2)->null);
  ASSERT_EQ(listener.Count(13), 1);
  EXPECT_EQ(listener.Find(13)->count, 1u);
  EXPECT_EQ(listener.Find(13)->firstRecordHead, std::vector<unsigned char>(4, 0xC));
  EXPECT_EQ(listener.mReceived.back().kind, 13) << "the MIDI events come last";
  for (int dropped : {3, 11, 16})
    EXPECT_EQ(listener.Find(dropped), nullptr) << dropped;
  EXPECT_EQ(listener.Find(8)->bytes, (std::vector<unsigned char>{3, 4}));
  EXPECT_EQ(IntOf(listener.Find(17)->bytes), 22050);
  EXPECT_EQ(IntOf(listener.Find(18)->bytes), 192000);
  EXPECT_EQ(listener.mReceived.size(), 8u);
}

TEST(StandaloneHostNotifierTest, ForwardsAtOnceWhileAttachedAndKeepsAgainAfterwards) {
  StandaloneHostNotifier notifier;
  RecordingHostListener listener;
  notifier.SetHostListener(&listener);
  notifier.NotifySampleRateRange(44100, 96000);
  notifier.NotifyEvent0();
  notifier.NotifyText1("shown");
  int marker = 0;
  notifier.NotifyPointer11(&marker);
  ASSERT_EQ(listener.mReceived.size(), 5u);
  EXPECT_EQ(listener.mReceived[0].kind, 17);
  EXPECT_EQ(listener.mReceived[1].kind, 18);
  EXPECT_EQ(listener.mReceived[2].kind, 0);
  EXPECT_TRUE(listener.mReceived[2].null);
  EXPECT_EQ(listener.mReceived[3].text, "shown");
  EXPECT_EQ(listener.mReceived[4].kind, 11);

  notifier.ClearHostListener();
  notifier.NotifyFlag4(true);
  notifier.NotifyFloat9(0.5f);
  EXPECT_EQ(listener.mReceived.size(), 5u);
  RecordingHostListener later;
  notifier.SetHostListener(&later);
  EXPECT_EQ(later.Find(4)->bytes, std::vector<unsigned char>{1});
  float value = 0.0f;
  std::memcpy(&value, later.Find(9)->bytes.data(), sizeof value);
  EXPECT_EQ(value, 0.5f);
  // Flushed once: a second attachment delivers nothing more.
  RecordingHostListener third;
  notifier.SetHostListener(&third);
  EXPECT_TRUE(third.mReceived.empty());
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
