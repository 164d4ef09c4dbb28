#include "tests/jucenorvanelib/DeclarativeUI/Signals/SignalTestSupport.h"

#include <gtest/gtest.h>

namespace Norvane::JuceNorvaneLib::DeclarativeUI::Test {
namespace {

using Norvane::Test::ScopedConsoleLog;

TEST(SignatureNames, FourteenNamesByValue) {
  for (int32_t value = 0; value < 14; ++value)
    EXPECT_EQ(SignatureName(value), kSignatureNames[value]) << value;
  EXPECT_STREQ(SignatureName(14), "???");
  EXPECT_STREQ(SignatureName(-1), "???");
}

TEST(SignalHolders, SecondRegistrationOfANameKeepsTheFirst) {
  ScopedConsoleLog log(kSignalLog);
  Signals signals;
  Signal<void(int)> first;
  Signal<void(double)> second;
  signals.RegisterSignal<void(int)>("level", &first);
  signals.RegisterSignal<void(double)>("level", &second);

  Slots slots;
  int calls = 0;
  slots.RegisterSlot<void(int)>("level", [&](int) { ++calls; });
  slots.RegisterSlot<void(double)>("level", [&](double) { calls += 100; });

  SignalSlotEntry signal;
  ASSERT_TRUE(signals.GetSignal("level", signal));
  EXPECT_EQ(signal.mName, "level");
  EXPECT_EQ(signal.mType, e_void_int);
  EXPECT_EQ(boost::any_cast<Signal<void(int)>*>(signal.mValue), &first);
  SignalSlotEntry slot;
  ASSERT_TRUE(slots.GetSlot("level", slot));
  EXPECT_EQ(slot.mType, e_void_int);
  boost::any_cast<SlotCallable<void(int)>>(slot.mValue)(1);
  EXPECT_EQ(calls, 1);

  const LogEntry signalWarning =
      OnlyEntry(log.Capture(), "[RegisterSignal] signal is registered for the second time : level");
  const LogEntry slotWarning =
      OnlyEntry(log.Capture(), "[RegisterSlot] slot is registered for the second time : level");
  for (const LogEntry& entry : {signalWarning, slotWarning}) {
    EXPECT_EQ(entry.mCategory, "internal");
    EXPECT_EQ(entry.mLevel, "warning");
    EXPECT_FALSE(entry.mPlaced);
  }
  EXPECT_EQ(Entries(log.Capture()).size(), 2u);
}

TEST(SignalHolders, HookCreatesAKnownNameOnTheFirstLookupOnly) {
  ScopedConsoleLog log(kSignalLog);
  Journal journal;
  TestSignals signals;
  TestSlots slots("dest", journal);

  for (int round = 0; round < 3; ++round) {
    SignalSlotEntry signal;
    SignalSlotEntry slot;
    ASSERT_TRUE(signals.GetSignal("later", signal));
    ASSERT_TRUE(slots.GetSlot("later", slot));
    EXPECT_EQ(signal.mName, "later");
    EXPECT_EQ(signal.mType, e_void_int);
    EXPECT_EQ(boost::any_cast<Signal<void(int)>*>(signal.mValue), &signals.mLater);
    EXPECT_EQ(slot.mType, e_void_int);
  }
  EXPECT_EQ(signals.mAsked, std::vector<std::string>{"later"});
  EXPECT_EQ(slots.mAsked, std::vector<std::string>{"later"});
  EXPECT_TRUE(Entries(log.Capture()).empty());
}

// Names nobody registers, the empty one included, ask the hook (if any) on every lookup.
TEST(SignalHolders, UnknownNameFailsOnEveryLookupAndLeavesTheOutEntry) {
  for (const std::string name : {"nope", ""}) {
    ScopedConsoleLog log(kSignalLog);
    Journal journal;
    TestSignals signals;
    TestSlots slots("dest", journal);
    Signals bareSignals;
    Slots bareSlots;
    for (int round = 0; round < 2; ++round) {
      SignalSlotEntry out{"kept", e_void_string_int, boost::any(7)};
      EXPECT_FALSE(signals.GetSignal(name, out));
      EXPECT_FALSE(slots.GetSlot(name, out));
      EXPECT_FALSE(bareSignals.GetSignal(name, out));
      EXPECT_FALSE(bareSlots.GetSlot(name, out));
      EXPECT_EQ(out.mName, "kept");
      EXPECT_EQ(out.mType, e_void_string_int);
      EXPECT_EQ(boost::any_cast<int>(out.mValue), 7);
    }
    EXPECT_EQ(signals.mAsked, std::vector<std::string>(2, name));
    EXPECT_EQ(slots.mAsked, std::vector<std::string>(2, name));

    const std::vector<LogEntry> entries = Entries(log.Capture());
    ASSERT_EQ(entries.size(), 8u) << name;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const bool signal = i % 2 == 0;
      EXPECT_EQ(entries[i].mText, std::string(signal ? "this signal" : "this slot") + " has not been created: " + name);
      EXPECT_TRUE(entries[i].mPlaced) << entries[i].mMessage;
      EXPECT_EQ(entries[i].mCategory, "internal");
      EXPECT_EQ(entries[i].mLevel, "warning");
    }
  }
}

TEST(SignalHolders, HookThatRegistersAnotherLetterCaseIsAnInternalError) {
  ScopedConsoleLog log(kSignalLog);
  Journal journal;
  TestSignals signals;
  TestSlots slots("dest", journal);
  SignalSlotEntry out;
  EXPECT_FALSE(signals.GetSignal("Wrong", out));
  EXPECT_FALSE(slots.GetSlot("Wrong", out));
  EXPECT_EQ(out.mName, "");

  for (const char* text : {"SHOULD NEVER HAPPEN - this signal is not registered: Wrong",
                           "SHOULD NEVER HAPPEN - this slot is not registered: Wrong"}) {
    const LogEntry entry = OnlyEntry(log.Capture(), text);
    EXPECT_EQ(entry.mCategory, "internal") << text;
    EXPECT_EQ(entry.mLevel, "error");
    EXPECT_TRUE(entry.mPlaced);
  }
  // The name it did register is there, under its own case.
  EXPECT_TRUE(slots.GetSlot("wrong", out));
  EXPECT_EQ(out.mName, "wrong");
}

TEST(SignalHolders, CopiedSlotEntryCarriesItsOwnCallable) {
  auto probe = std::make_shared<int>(0);
  Slots slots;
  slots.RegisterSlot<void()>("bump", [probe] { ++*probe; });
  EXPECT_EQ(probe.use_count(), 2);
  {
    SignalSlotEntry copy;
    ASSERT_TRUE(slots.GetSlot("bump", copy));
    EXPECT_EQ(probe.use_count(), 3);
    boost::any_cast<SlotCallable<void()>>(copy.mValue)();
  }
  EXPECT_EQ(probe.use_count(), 2);
  EXPECT_EQ(*probe, 1);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::Test
