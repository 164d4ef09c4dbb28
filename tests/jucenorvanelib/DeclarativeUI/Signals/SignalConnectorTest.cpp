#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalConnector.h"

#include "tests/jucenorvanelib/DeclarativeUI/Signals/SignalTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace Norvane::JuceNorvaneLib::DeclarativeUI::Test {
namespace {

using Norvane::Test::ScopedConsoleLog;

TEST(SignalConnector, EveryConnectableSignatureConnectsDirectlyAndPassesItsArguments) {
  struct Case {
    int type;
    std::function<void(TestSignals&)> emit;
    std::string call;
  };
  const std::string text = "txt";
  const Case cases[] = {
      {0, [](TestSignals& s) { s.Get<0>()(); }, "e_void_void()"},
      {1, [](TestSignals& s) { s.Get<1>()(-3); }, "e_void_int(-3)"},
      {2, [](TestSignals& s) { s.Get<2>()(1, 2); }, "e_void_int_int(1,2)"},
      {3, [](TestSignals& s) { s.Get<3>()(1, 2, 3); }, "e_void_int_int_int(1,2,3)"},
      {4, [](TestSignals& s) { s.Get<4>()(4, 0.5f); }, "e_void_int_float(4,0.5)"},
      {5, [&](TestSignals& s) { s.Get<5>()(text); }, "e_void_string(txt)"},
      {6, [&](TestSignals& s) { s.Get<6>()(text, "b"); }, "e_void_string_string(txt,b)"},
      {7, [&](TestSignals& s) { s.Get<7>()(text, 7); }, "e_void_string_int(txt,7)"},
      {8, [&](TestSignals& s) { s.Get<8>()(text, 8, 9); }, "e_void_string_int_int(txt,8,9)"},
      {9, [](TestSignals& s) { s.Get<9>()(0.25); }, "e_void_double(0.25)"},
      {10, [](TestSignals& s) { s.Get<10>()(1.5, 2.5); }, "e_void_double_double(1.5,2.5)"},
      {11, [](TestSignals& s) { s.Get<11>()(1.5, 6); }, "e_void_double_int(1.5,6)"},
      {12, [&](TestSignals& s) { s.Get<12>()(text, 0.75); }, "e_void_string_double(txt,0.75)"},
  };
  Rig rig;
  for (const Case& c : cases) {
    const std::string name = kSignatureNames[c.type];
    EXPECT_TRUE(rig.ToFirst().ConnectByName(name, name)) << name;
    rig.journal.clear();
    c.emit(rig.source);
    EXPECT_EQ(rig.journal, Journal{"first:" + c.call});
  }
  EXPECT_EQ(rig.source.GetConnections().size(), 13u);
}

// Refusals: each case runs on a fresh rig; it must answer false, write the text once on its
// category and leave no new record.
TEST(SignalConnector, Refusals) {
  struct Case {
    const char* what;
    std::function<bool(Rig&)> run;
    std::string text;
    std::string category;
    bool placed;
    std::size_t records;                  // after the run
    std::function<void(Rig&)> check = {}; // anything else the case must show
  };
  const Case cases[] = {
      {"same pair twice",
       [](Rig& r) {
         EXPECT_TRUE(r.ToFirst().ConnectByName("e_void_int", "e_void_int"));
         return r.ToFirst().ConnectByName("e_void_int", "e_void_int");
       },
       "[SignalConnector::Connect] connection already exists e_void_int", "internal", false, 1,
       [](Rig& r) {
         r.source.Get<1>()(5);
         EXPECT_EQ(r.journal, Journal{"first:e_void_int(5)"});
       }},
      {"disconnect a pair never connected", [](Rig& r) { return r.ToFirst().Disconnect("e_void_int", "e_void_int"); },
       "[SignalConnector::Disconnect] connection does not exist e_void_int", "internal", false, 0},
      {"disconnect twice",
       [](Rig& r) {
         EXPECT_TRUE(r.ToFirst().ConnectByName("e_void_int", "e_void_int"));
         EXPECT_TRUE(r.ToFirst().Disconnect("e_void_int", "e_void_int"));
         return r.ToFirst().Disconnect("e_void_int", "e_void_int");
       },
       "[SignalConnector::Disconnect] connection does not exist e_void_int", "internal", false, 0,
       [](Rig& r) {
         r.source.Get<1>()(5);
         EXPECT_TRUE(r.journal.empty());
       }},
      {"signatures differ on a bare name",
       [](Rig& r) { return r.ToFirst().ConnectByName("e_void_int", "e_void_double"); },
       "The signal type e_void_int is not compatible with the slot type e_void_double", "description", true, 0},
      {"unknown signal", [](Rig& r) { return r.ToFirst().ConnectByName("X", "later"); },
       "The signal X does not exist in this component", "description", true, 0,
       [](Rig& r) { EXPECT_TRUE(r.first->mAsked.empty()); }},
      {"unknown slot", [](Rig& r) { return r.ToFirst().ConnectByName("e_void_int", "Y"); },
       "The slot Y does not exist in this component", "description", true, 0},
      {"empty slot text", [](Rig& r) { return r.ToFirst().ConnectByName("e_void_int", ""); },
       "The slot  does not exist in this component", "description", true, 0},
      {"empty slot callable",
       [](Rig& r) {
         r.first->RegisterSlot<void(int)>("hollow", SlotCallable<void(int)>());
         return r.ToFirst().ConnectByName("e_void_int", "hollow");
       },
       "[SignalConnector::Connect] any_cast<boost::signals2::slot<??? *> failed ", "internal", false, 0},
      {"null signal pointer",
       [](Rig& r) {
         r.source.RegisterSignal<void(int)>("void", nullptr);
         return r.ToFirst().ConnectByName("void", "e_void_int");
       },
       "[SignalConnector::Connect] any_cast<boost::signals2::signal<??? *> failed ", "internal", false, 0},
      {"signature number 13",
       [](Rig& r) { return SignalConnector::CallWithSignature(13, [&](auto) { return r.journal.empty(); }); },
       "This signal type does not exist", "description", true, 0},
      {"signature number -1",
       [](Rig& r) { return SignalConnector::CallWithSignature(-1, [&](auto) { return r.journal.empty(); }); },
       "This signal type does not exist", "description", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedConsoleLog log(kSignalLog);
    Rig rig;
    EXPECT_FALSE(c.run(rig));
    const LogEntry entry = OnlyEntry(log.Capture(), c.text);
    EXPECT_EQ(entry.mCategory, c.category) << ::testing::PrintToString(Texts(log.Capture()));
    EXPECT_EQ(entry.mLevel, "error");
    EXPECT_EQ(entry.mPlaced, c.placed);
    EXPECT_EQ(rig.source.GetConnections().size(), c.records);
    if (c.check)
      c.check(rig);
  }
}

// An entry whose box disagrees with its type number cannot come from registration; the
// connector still answers false instead of throwing.
TEST(SignalConnector, EntryOfTheWrongKindIsRefusedWithoutThrowing) {
  ScopedConsoleLog log(kSignalLog);
  Rig rig;
  const SignalSlotEntry signal = rig.SignalEntry("e_void_int");
  const SignalSlotEntry slot = rig.SlotEntry(*rig.first, "e_void_int");
  const SignalSlotEntry bogus{"bogus", e_void_int, boost::any(std::string("not a signal"))};
  bool connected = true;
  EXPECT_NO_THROW(connected = SignalConnector::Connect<void(int)>(&rig.source, rig.first.get(), bogus, slot));
  EXPECT_FALSE(connected);
  EXPECT_NO_THROW(connected = SignalConnector::Connect<void(int)>(&rig.source, rig.first.get(), signal, bogus));
  EXPECT_FALSE(connected);
  EXPECT_NO_THROW(connected = SignalConnector::Connect<void(double)>(&rig.source, rig.first.get(), signal, slot));
  EXPECT_FALSE(connected);
  EXPECT_TRUE(rig.source.GetConnections().empty());
  const std::vector<LogEntry> entries = Entries(log.Capture());
  ASSERT_EQ(entries.size(), 3u);
  for (const LogEntry& entry : entries) {
    EXPECT_EQ(entry.mCategory, "internal");
    EXPECT_EQ(entry.mText.rfind("[SignalConnector::Connect] the entry ", 0), 0u) << entry.mText;
  }
}

TEST(SignalConnector, OneSignalToTheSameSlotOfTwoHoldersRunsBothInConnectionOrder) {
  Rig rig;
  EXPECT_TRUE(rig.To(*rig.second).ConnectByName("e_void_string_int", "e_void_string_int"));
  EXPECT_TRUE(rig.To(*rig.first).ConnectByName("e_void_string_int", "e_void_string_int"));
  rig.source.Get<7>()("x", 2);
  EXPECT_EQ(rig.journal, (Journal{"second:e_void_string_int(x,2)", "first:e_void_string_int(x,2)"}));

  const auto& records = rig.source.GetConnections();
  ASSERT_EQ(records.size(), 2u);
  std::set<const Slots*> destinations;
  for (const auto& [key, connection] : records) {
    EXPECT_EQ(key.mSource, &rig.source);
    EXPECT_EQ(key.mSignalName, "e_void_string_int");
    EXPECT_EQ(key.mSlotName, "e_void_string_int");
    EXPECT_TRUE(connection.connected());
    destinations.insert(key.mDestination);
  }
  EXPECT_EQ(destinations, (std::set<const Slots*>{rig.first.get(), rig.second.get()}));

  // Removing one leaves the other running.
  EXPECT_TRUE(rig.To(*rig.second).Disconnect("e_void_string_int", "e_void_string_int"));
  rig.journal.clear();
  rig.source.Get<7>()("y", 3);
  EXPECT_EQ(rig.journal, Journal{"first:e_void_string_int(y,3)"});
}

TEST(SignalConnector, RecordWhoseConnectionEndedOutsideIsReused) {
  ScopedConsoleLog log(kSignalLog);
  Rig rig;
  ASSERT_TRUE(rig.ToFirst().ConnectByName("e_void_double", "e_void_double"));
  rig.source.GetConnections().begin()->second.disconnect();
  rig.source.Get<9>()(1.0);
  EXPECT_TRUE(rig.journal.empty());

  EXPECT_TRUE(rig.ToFirst().ConnectByName("e_void_double", "e_void_double"));
  EXPECT_EQ(rig.source.GetConnections().size(), 1u);
  rig.source.Get<9>()(2.0);
  EXPECT_EQ(rig.journal, Journal{"first:e_void_double(2)"});
  EXPECT_TRUE(Entries(log.Capture()).empty());
  // A stale record can also be removed.
  rig.source.GetConnections().begin()->second.disconnect();
  EXPECT_TRUE(rig.ToFirst().Disconnect("e_void_double", "e_void_double"));
  EXPECT_TRUE(rig.source.GetConnections().empty());
}

// The split of "name(arguments)": only the first "(" and a final ")" count.
TEST(SignalConnector, SlotTextSplit) {
  {
    ScopedConsoleLog log(kSignalLog);
    Rig rig;
    EXPECT_FALSE(rig.ToFirst().ConnectByName("e_void_int", "x)"));
    const LogEntry entry = OnlyEntry(log.Capture(), " Bad slot name 'x)' : Missing parenthesis.");
    EXPECT_EQ(entry.mCategory, "description");
    EXPECT_EQ(entry.mLevel, "error");
    EXPECT_FALSE(entry.mPlaced);
    EXPECT_TRUE(rig.first->mAsked.empty());
  }
  {
    // Disconnecting takes such a text whole as the slot name.
    ScopedConsoleLog log(kSignalLog);
    Rig rig;
    rig.first->RegisterSlot<void(int)>("x)", rig.first->Recorder<void(int)>("x)"));
    ASSERT_TRUE(SignalConnector::Connect<void(int)>(&rig.source, rig.first.get(), rig.SignalEntry("e_void_int"),
                                                    rig.SlotEntry(*rig.first, "x)")));
    EXPECT_TRUE(rig.ToFirst().Disconnect("e_void_int", "x)"));
    EXPECT_TRUE(rig.source.GetConnections().empty());
    EXPECT_TRUE(Entries(log.Capture()).empty());
  }
  {
    // "(" without a final ")" is part of a bare name.
    ScopedConsoleLog log(kSignalLog);
    Rig rig;
    EXPECT_FALSE(rig.ToFirst().ConnectByName("e_void_int", "e_void_int($1"));
    EXPECT_EQ(rig.first->mAsked, std::vector<std::string>{"e_void_int($1"});
    EXPECT_EQ(OnlyEntry(log.Capture(), "The slot e_void_int($1 does not exist in this component").mCategory,
              "description");
  }
  {
    // An argument list is not part of the key: disconnecting with one removes the direct record.
    Rig rig;
    ASSERT_TRUE(rig.ToFirst().ConnectByName("e_void_int", "e_void_int"));
    EXPECT_TRUE(rig.ToFirst().Disconnect("e_void_int", "e_void_int($1, 'a(b)')"));
    EXPECT_TRUE(rig.source.GetConnections().empty());
    rig.source.Get<1>()(1);
    EXPECT_TRUE(rig.journal.empty());
  }
  {
    // Only the first "(" splits; the rest goes to the argument list.
    ScopedConsoleLog log(kSignalLog);
    Rig rig;
    EXPECT_FALSE(rig.ToFirst().ConnectByName("e_void_int", "e_void_int(f(1) 2)"));
    EXPECT_EQ(rig.first->mAsked, std::vector<std::string>{});
    EXPECT_EQ(OnlyEntry(log.Capture(), "Bad argument list: e_void_int(f(1) 2): missing comma after f(1)").mCategory,
              "description");
  }
}

TEST(SignalConnector, AdapterPathLooksUpSignalThenSlot) {
  ScopedConsoleLog log(kSignalLog);
  Rig rig;
  EXPECT_FALSE(rig.ToFirst().ConnectByName("X", "later($1)"));
  EXPECT_TRUE(rig.first->mAsked.empty());
  EXPECT_EQ(OnlyEntry(log.Capture(), "The signal X does not exist in this component").mCategory, "description");
  EXPECT_FALSE(rig.ToFirst().ConnectWithAdapter("e_void_int", "Y", "$1"));
  EXPECT_EQ(OnlyEntry(log.Capture(), "The slot Y does not exist in this component").mCategory, "description");
}

// Every (signal, slot) pair of signatures 0 to 12 reaches an adapter that listens to exactly that
// signal and calls exactly that slot.
TEST(SignalConnector, AdapterIsSelectedByBothSignatures) {
  // Constants for each slot signature, and the call they make.
  const std::vector<std::pair<std::string, std::string>> lists = {{"", "()"},
                                                                  {"1", "(1)"},
                                                                  {"1,2", "(1,2)"},
                                                                  {"1,2,3", "(1,2,3)"},
                                                                  {"1,0.5", "(1,0.5)"},
                                                                  {"'a'", "(a)"},
                                                                  {"'a',`b`", "(a,b)"},
                                                                  {"'a',2", "(a,2)"},
                                                                  {"'a',2,3", "(a,2,3)"},
                                                                  {"0.25", "(0.25)"},
                                                                  {"0.25,4", "(0.25,4)"},
                                                                  {"0.25,4", "(0.25,4)"},
                                                                  {"'a',0.75", "(a,0.75)"}};
  for (int signal = 0; signal < 13; ++signal)
    for (int slot = 0; slot < 13; ++slot) {
      ScopedConsoleLog log(kSignalLog);
      Rig rig;
      const std::string signalName = kSignatureNames[signal];
      const std::string slotName = kSignatureNames[slot];
      SCOPED_TRACE(signalName + " -> " + slotName);
      ASSERT_TRUE(rig.ToFirst().ConnectByName(signalName, slotName + "(" + lists[slot].first + ")"));
      EXPECT_TRUE(log.Capture().Lines().empty());
      EmitEach(rig.source);
      EXPECT_EQ(rig.journal, Journal{"first:" + slotName + lists[slot].second});
      rig.journal.clear();
      EXPECT_TRUE(rig.ToFirst().Disconnect(signalName, slotName + "(whatever)"));
      EmitEach(rig.source);
      EXPECT_TRUE(rig.journal.empty());
    }
}

TEST(SignalConnector, DestroyedDestinationIsNeverCalledAgain) {
  Rig rig;
  ASSERT_TRUE(rig.ToFirst().ConnectByName("e_void_int", "e_void_int"));
  ASSERT_TRUE(rig.To(*rig.second).ConnectByName("e_void_int", "e_void_int"));
  // What an adapter connects: a callable of the signal's signature in the slot's place.
  const SignalSlotEntry signal = rig.SignalEntry("e_void_string");
  const SignalSlotEntry slot = rig.SlotEntry(*rig.first, "e_void_int");
  TestSlots* first = rig.first.get();
  ASSERT_TRUE(SignalConnector::Connect<void(const std::string&)>(
      &rig.source, first, signal, slot,
      [first](const std::string& text) { first->Recorder<void(int)>("adapted")(int(text.size())); }));

  rig.first.reset();
  rig.source.Get<1>()(4);
  rig.source.Get<5>()("abc");
  EXPECT_EQ(rig.journal, Journal{"second:e_void_int(4)"});

  // The records of the dead destination are stale, not live.
  std::size_t live = 0;
  for (const auto& [key, connection] : rig.source.GetConnections())
    live += connection.connected() ? 1 : 0;
  EXPECT_EQ(live, 1u);
}

TEST(SignalConnector, DestroyedSourceLeavesDestinationsAsTheyWere) {
  Journal journal;
  TestSlots destination("dest", journal);
  auto probe = std::make_shared<int>(0);
  destination.RegisterSlot<void(int)>("probe", [probe](int value) { *probe += value; });
  const long registered = probe.use_count();
  {
    TestSignals source;
    SignalConnector connector(&source, &destination);
    ASSERT_TRUE(connector.ConnectByName("e_void_int", "probe"));
    ASSERT_TRUE(connector.ConnectByName("e_void_int", "e_void_int"));
    EXPECT_GT(probe.use_count(), registered);
    source.Get<1>()(2);
    EXPECT_EQ(*probe, 2);
  }
  // The connections and their copies of the callables died with the source.
  EXPECT_EQ(probe.use_count(), registered);
  SignalSlotEntry entry;
  EXPECT_TRUE(destination.GetSlot("probe", entry));
  EXPECT_TRUE(destination.GetSlot("e_void_int", entry));
  EXPECT_TRUE(destination.mAsked.empty());

  // A new source connects to the same slots as if nothing had happened.
  TestSignals again;
  SignalConnector connector(&again, &destination);
  EXPECT_TRUE(connector.ConnectByName("e_void_int", "probe"));
  again.Get<1>()(5);
  EXPECT_EQ(*probe, 7);
  EXPECT_EQ(journal, Journal{"dest:e_void_int(2)"});
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::Test
