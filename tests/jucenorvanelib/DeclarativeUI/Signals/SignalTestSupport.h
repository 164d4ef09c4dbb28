#pragma once

#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalConnector.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/Signals.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/Slots.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI::Test {

// Written out here, not taken from the code under test.
inline const std::vector<std::string> kSignatureNames = {
    "e_void_void",          "e_void_int",           "e_void_int_int",       "e_void_int_int_int",    "e_void_int_float",
    "e_void_string",        "e_void_string_string", "e_void_string_int",    "e_void_string_int_int", "e_void_double",
    "e_void_double_double", "e_void_double_int",    "e_void_string_double", "e_void_bytes"};

inline constexpr const char* kSignalLog = "LogInRelease 1\nLogOutputColors 0\ninternal debug\ndescription debug\n";

using AllSignatures = std::tuple<void(), void(int), void(int, int), void(int, int, int), void(int, float),
                                 void(const std::string&), void(const std::string&, const std::string&),
                                 void(const std::string&, int), void(const std::string&, int, int), void(double),
                                 void(double, double), void(double, int), void(const std::string&, double)>;
template <std::size_t I> using SigAt = std::tuple_element_t<I, AllSignatures>;

// Who was called with what, across holders: "label:slot(arg,arg)".
using Journal = std::vector<std::string>;

template <typename... Args> std::string Describe(const std::string& what, const Args&... args) {
  std::ostringstream text;
  text << what << "(";
  std::size_t index = 0;
  ((text << (index++ ? "," : "") << args), ...);
  text << ")";
  return text.str();
}

// One signal of each connectable signature, each registered under its enumerator name, plus
// "later" (int), which the hook creates on demand.
class TestSignals : public Signals {
public:
  TestSignals() { RegisterAll(std::make_index_sequence<13>{}); }

  bool CreateSignal(const std::string& name) override {
    mAsked.push_back(name);
    if (name == "later") {
      RegisterSignal<void(int)>(name, &mLater);
      return true;
    }
    if (name == "Wrong") {
      RegisterSignal<void(int)>("wrong", &mLater);
      return true;
    }
    return false;
  }

  template <std::size_t I> Signal<SigAt<I>>& Get() { return std::get<I>(mSignals); }

  std::vector<std::string> mAsked;
  Signal<void(int)> mLater;

private:
  template <std::size_t... I> void RegisterAll(std::index_sequence<I...>) {
    (RegisterSignal<SigAt<I>>(kSignatureNames[I], &std::get<I>(mSignals)), ...);
  }

  std::tuple<Signal<void()>, Signal<void(int)>, Signal<void(int, int)>, Signal<void(int, int, int)>,
             Signal<void(int, float)>, Signal<void(const std::string&)>,
             Signal<void(const std::string&, const std::string&)>, Signal<void(const std::string&, int)>,
             Signal<void(const std::string&, int, int)>, Signal<void(double)>, Signal<void(double, double)>,
             Signal<void(double, int)>, Signal<void(const std::string&, double)>>
      mSignals;
};

// The value an emission by EmitSample puts at signal argument k (1-based).
template <typename T> T SampleAt(int k);
template <> inline int SampleAt<int>(int k) { return 10 * k; }
template <> inline float SampleAt<float>(int k) { return static_cast<float>(k) + 0.5f; }
template <> inline double SampleAt<double>(int k) { return k + 0.25; }
template <> inline std::string SampleAt<std::string>(int k) { return "s" + std::to_string(k); }

template <typename Sig> struct ValuesOf;
template <typename... A> struct ValuesOf<void(A...)> { using type = std::tuple<std::decay_t<A>...>; };

template <std::size_t I, std::size_t... P> void EmitSamples(TestSignals& signals, std::index_sequence<P...>) {
  using Values = typename ValuesOf<SigAt<I>>::type;
  Values values{SampleAt<std::tuple_element_t<P, Values>>(static_cast<int>(P) + 1)...};
  std::apply(signals.Get<I>(), values);
}
template <std::size_t I> void EmitSamples(TestSignals& signals) {
  EmitSamples<I>(signals, std::make_index_sequence<std::tuple_size_v<typename ValuesOf<SigAt<I>>::type>>{});
}
template <std::size_t... I> void EmitSample(TestSignals& signals, int type, std::index_sequence<I...>) {
  ((type == static_cast<int>(I) ? EmitSamples<I>(signals) : void()), ...);
}
// Emits the signal of the signature number once with the sample values.
inline void EmitSample(TestSignals& signals, int type) { EmitSample(signals, type, std::make_index_sequence<13>{}); }
// Emits every signal of the source once, in signature order.
inline void EmitEach(TestSignals& signals) {
  for (int type = 0; type < 13; ++type)
    EmitSample(signals, type);
}

// One slot of each connectable signature under its enumerator name; each call is written to the
// journal through the holder itself, so a call after the holder died is a use after free.
class TestSlots : public Slots {
public:
  TestSlots(std::string label, Journal& journal) : mLabel(std::move(label)), mJournal(&journal) {
    RegisterAll(std::make_index_sequence<13>{});
  }

  bool CreateSlot(const std::string& name) override {
    mAsked.push_back(name);
    if (name == "later") {
      RegisterSlot<void(int)>(name, Recorder<void(int)>(name));
      return true;
    }
    if (name == "Wrong") {
      RegisterSlot<void(int)>("wrong", Recorder<void(int)>(name));
      return true;
    }
    return false;
  }

  template <typename Sig> SlotCallable<Sig> Recorder(const std::string& name) {
    return [this, name](auto... args) { mJournal->push_back(mLabel + ":" + Describe(name, args...)); };
  }

  std::vector<std::string> mAsked;

private:
  template <std::size_t... I> void RegisterAll(std::index_sequence<I...>) {
    (RegisterSlot<SigAt<I>>(kSignatureNames[I], Recorder<SigAt<I>>(kSignatureNames[I])), ...);
  }

  std::string mLabel;
  Journal* mJournal;
};

// A source, two destinations and the journal their slots write to.
struct Rig {
  Journal journal;
  TestSignals source;
  std::unique_ptr<TestSlots> first = std::make_unique<TestSlots>("first", journal);
  std::unique_ptr<TestSlots> second = std::make_unique<TestSlots>("second", journal);

  SignalConnector To(TestSlots& destination) { return SignalConnector(&source, &destination); }
  SignalConnector ToFirst() { return To(*first); }
  SignalSlotEntry SignalEntry(const std::string& name) {
    SignalSlotEntry entry;
    EXPECT_TRUE(source.GetSignal(name, entry)) << name;
    return entry;
  }
  SignalSlotEntry SlotEntry(TestSlots& destination, const std::string& name) {
    SignalSlotEntry entry;
    EXPECT_TRUE(destination.GetSlot(name, entry)) << name;
    return entry;
  }
};

// One captured line: "| time | thread | category | level | message".
struct LogEntry {
  std::string mCategory;
  std::string mLevel;
  std::string mMessage; // with its location prefix, if any
  std::string mText;    // without it
  bool mPlaced = false;
};

inline std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

inline std::vector<LogEntry> Entries(const Norvane::Test::LogCapture& capture) {
  static const std::regex place(R"(^[A-Za-z0-9_]+\.(cpp|h):[0-9]+ \[[A-Za-z0-9_]+\] )");
  std::vector<LogEntry> entries;
  for (std::string line : capture.Lines()) {
    if (!line.empty() && line.back() == '\n')
      line.pop_back();
    std::vector<std::string> fields;
    std::size_t at = 2; // after the leading "| "
    for (int column = 0; column < 4; ++column) {
      const std::size_t bar = line.find(" | ", at);
      if (bar == std::string::npos)
        break;
      fields.push_back(Trimmed(line.substr(at, bar - at)));
      at = bar + 3;
    }
    if (fields.size() != 4)
      continue;
    LogEntry entry{fields[2], fields[3], line.substr(at), line.substr(at), false};
    std::smatch match;
    if (std::regex_search(entry.mMessage, match, place)) {
      entry.mPlaced = true;
      entry.mText = entry.mMessage.substr(match.length());
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The texts (location prefixes taken off) in the order they were written.
inline std::vector<std::string> Texts(const Norvane::Test::LogCapture& capture) {
  std::vector<std::string> texts;
  for (const LogEntry& entry : Entries(capture))
    texts.push_back(entry.mText);
  return texts;
}

// The one entry with exactly this text; a default entry (empty category) when there is not
// exactly one.
inline LogEntry OnlyEntry(const Norvane::Test::LogCapture& capture, const std::string& text) {
  LogEntry found;
  int count = 0;
  for (const LogEntry& entry : Entries(capture))
    if (entry.mText == text) {
      found = entry;
      ++count;
    }
  return count == 1 ? found : LogEntry{};
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::Test
