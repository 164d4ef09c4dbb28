#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalAdapter.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/AdapterCall.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/ParseAdapterArg.h"
#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalConnector.h"

#include "tests/jucenorvanelib/DeclarativeUI/Signals/SignalTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace Norvane::JuceNorvaneLib::DeclarativeUI::Test {
namespace {

using Norvane::Test::AllocationScope;
using Norvane::Test::ScopedConsoleLog;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator))
    parts.push_back(part);
  return parts;
}

// Argument types of each signature, in signature-number order.
const std::vector<std::string> kArgTypes = {"",
                                            "int",
                                            "int,int",
                                            "int,int,int",
                                            "int,float",
                                            "string",
                                            "string,string",
                                            "string,int",
                                            "string,int,int",
                                            "double",
                                            "double,double",
                                            "double,int",
                                            "string,double"};

// Which signal arguments each slot argument may reference: rows are signals, columns slots, both
// in this order; cells list the slot arguments separated by "/", "-" for constants only.
const std::vector<std::string> kMatrixOrder = {
    "e_void_int",        "e_void_void",           "e_void_int_int",      "e_void_int_int_int", "e_void_int_float",
    "e_void_double",     "e_void_double_double",  "e_void_double_int",   "e_void_string",      "e_void_string_string",
    "e_void_string_int", "e_void_string_int_int", "e_void_string_double"};
const std::vector<std::string> kMatrix = {
    "1|none|1/1|1/1/1|1/-|-|-/-|-/1|-|-/-|-/1|-/1/1|-/-",
    "-|none|-/-|-/-/-|-/-|-|-/-|-/-|-|-/-|-/-|-/-/-|-/-",
    "1,2|none|1,2/1,2|1,2/1,2/1,2|1,2/-|-|-/-|-/1,2|-|-/-|-/1,2|-/1,2/1,2|-/-",
    "1,2,3|none|1,2,3/1,2,3|1,2,3/1,2,3/1,2,3|1,2,3/-|-|-/-|-/1,2,3|-|-/-|-/1,2,3|-/1,2,3/1,2,3|-/-",
    "1|none|1/1|1/1/1|1/2|-|-/-|-/1|-|-/-|-/1|-/1/1|-/-",
    "-|none|-/-|-/-/-|-/-|1|1/1|1/-|-|-/-|-/-|-/-/-|-/1",
    "-|none|-/-|-/-/-|-/-|1,2|1,2/1,2|1,2/-|-|-/-|-/-|-/-/-|-/1,2",
    "2|none|2/2|2/2/2|2/-|1|1/1|1/2|-|-/-|-/2|-/2/2|-/1",
    "-|none|-/-|-/-/-|-/-|-|-/-|-/-|1|1/1|1/-|1/-/-|1/-",
    "-|none|-/-|-/-/-|-/-|-|-/-|-/-|1,2|1,2/1,2|1,2/-|1,2/-/-|1,2/-",
    "2|none|2/2|2/2/2|2/-|-|-/-|-/2|1|1/1|1/2|1/2/2|1/-",
    "2,3|none|2,3/2,3|2,3/2,3/2,3|2,3/-|-|-/-|-/2,3|1|1/1|1/2,3|1/2,3/2,3|1/-",
    "-|none|-/-|-/-/-|-/-|2|2/2|2/-|1|1/1|1/-|1/-/-|1/2"};

int TypeNumber(const std::string& name) {
  for (int type = 0; type < 13; ++type)
    if (kSignatureNames[type] == name)
      return type;
  return -1;
}

// A constant token of each slot argument type and how a recorder prints it.
const std::map<std::string, std::pair<std::string, std::string>> kConstants = {
    {"int", {"3", "3"}}, {"float", {"0.5", "0.5"}}, {"double", {"0.75", "0.75"}}, {"string", {"'c'", "c"}}};

std::string SampleText(const std::string& type, int k) {
  std::ostringstream text;
  if (type == "int")
    text << SampleAt<int>(k);
  else if (type == "float")
    text << SampleAt<float>(k);
  else if (type == "double")
    text << SampleAt<double>(k);
  else
    text << SampleAt<std::string>(k);
  return text.str();
}

// Every (signal, slot) pair, every slot argument, every reference: "$k" connects exactly where the
// matrix lists k, and the emission then hands the slot signal argument k there and the constants
// elsewhere; anywhere else the arity or the type message refuses it. A wrong token count is refused
// with the located count message.
TEST(SignalAdapter, EveryPairAcceptsExactlyTheListedReferences) {
  ASSERT_EQ(kMatrix.size(), 13u);
  for (std::size_t row = 0; row < kMatrix.size(); ++row) {
    const std::string signalName = kMatrixOrder[row];
    const int signalType = TypeNumber(signalName);
    const std::vector<std::string> signalArgs = Split(kArgTypes[signalType], ',');
    const std::vector<std::string> cells = Split(kMatrix[row], '|');
    ASSERT_EQ(cells.size(), 13u);
    for (std::size_t column = 0; column < cells.size(); ++column) {
      const std::string slotName = kMatrixOrder[column];
      const std::vector<std::string> slotArgs = Split(kArgTypes[TypeNumber(slotName)], ',');
      const std::vector<std::string> allowed =
          cells[column] == "none" ? std::vector<std::string>{} : Split(cells[column], '/');
      ASSERT_EQ(allowed.size(), slotArgs.size()) << signalName << " -> " << slotName;

      // Constants everywhere.
      std::vector<std::string> tokens;
      std::vector<std::string> printed;
      for (const std::string& type : slotArgs) {
        tokens.push_back(kConstants.at(type).first);
        printed.push_back(kConstants.at(type).second);
      }
      auto join = [](const std::vector<std::string>& parts) {
        std::string text;
        for (std::size_t i = 0; i < parts.size(); ++i)
          text += (i ? "," : "") + parts[i];
        return text;
      };
      {
        SCOPED_TRACE(signalName + " -> " + slotName + "(" + join(tokens) + ")");
        Rig rig;
        EXPECT_TRUE(rig.ToFirst().ConnectByName(signalName, slotName + "(" + join(tokens) + ")"));
        EmitSample(rig.source, signalType);
        EXPECT_EQ(rig.journal, Journal{"first:" + slotName + "(" + join(printed) + ")"});
      }

      // One token too many, and for a slot with arguments one too few.
      for (std::size_t count : {slotArgs.size() + 1, slotArgs.size() - 1}) {
        if (count > 3)
          continue;
        std::vector<std::string> wrong(count, "1");
        ScopedConsoleLog log(kSignalLog);
        Rig rig;
        EXPECT_FALSE(rig.ToFirst().ConnectByName(signalName, slotName + "(" + join(wrong) + ")"));
        const std::string text = "Bad number of arguments for slot " + slotName + ". Expected " +
                                 std::to_string(slotArgs.size()) + ", got " + std::to_string(count) + ".";
        const LogEntry entry = OnlyEntry(log.Capture(), text);
        EXPECT_EQ(entry.mCategory, "description") << text;
        EXPECT_NE(entry.mMessage.find(" [ParseAdapterArgs] " + text), std::string::npos) << entry.mMessage;
        EXPECT_TRUE(rig.source.GetConnections().empty());
      }

      for (std::size_t p = 0; p < slotArgs.size(); ++p) {
        const std::vector<std::string> listed = allowed[p] == "-" ? std::vector<std::string>{} : Split(allowed[p], ',');
        for (int k = 1; k <= 3; ++k) {
          const std::string reference = "$" + std::to_string(k);
          std::vector<std::string> withReference = tokens;
          withReference[p] = reference;
          const std::string list = join(withReference);
          SCOPED_TRACE(signalName + " -> " + slotName + "(" + list + ")");
          ScopedConsoleLog log(kSignalLog);
          Rig rig;
          const bool accepted = rig.ToFirst().ConnectByName(signalName, slotName + "(" + list + ")");
          const bool expected = std::find(listed.begin(), listed.end(), std::to_string(k)) != listed.end();
          ASSERT_EQ(accepted, expected);
          if (accepted) {
            std::vector<std::string> received = printed;
            received[p] = SampleText(slotArgs[p], k);
            EmitSample(rig.source, signalType);
            EXPECT_EQ(rig.journal, Journal{"first:" + slotName + "(" + join(received) + ")"});
            continue;
          }
          const std::string head = "Can't connect argument " + reference + " of signal " + signalName +
                                   " to argument " + std::to_string(p + 1) + " of slot " + slotName;
          const std::string text = k > static_cast<int>(signalArgs.size())
                                       ? head + ": signal has " + std::to_string(signalArgs.size()) + " arguments."
                                       : head + ": not the same type";
          EXPECT_EQ(Texts(log.Capture()), std::vector<std::string>{text});
          EXPECT_TRUE(rig.source.GetConnections().empty());
        }
      }
    }
  }
}

TEST(SignalAdapter, NoArgumentSlotTakesOnlyAnEmptyList) {
  for (const std::string list : {"", "   "}) {
    Rig rig;
    EXPECT_TRUE(rig.ToFirst().ConnectByName("e_void_string_double", "e_void_void(" + list + ")"));
    rig.source.Get<12>()("x", 1.0);
    rig.source.Get<12>()("y", 2.0);
    EXPECT_EQ(rig.journal, (Journal{"first:e_void_void()", "first:e_void_void()"}));
  }
  ScopedConsoleLog log(kSignalLog);
  Rig rig;
  EXPECT_FALSE(rig.ToFirst().ConnectByName("e_void_int", "e_void_void(1)"));
  EXPECT_EQ(Texts(log.Capture()),
            std::vector<std::string>{"Bad number of arguments for slot e_void_void. Expected 0, got 1."});
}

// A slot holder that keeps what its slots receive, addresses included.
class Probe : public Slots {
public:
  Probe() {
    RegisterSlot<void(const std::string&, const std::string&)>(
        "pair", [this](const std::string& first, const std::string& second) {
          mFirst = &first;
          mSecond = &second;
        });
  }
  const std::string* mFirst = nullptr;
  const std::string* mSecond = nullptr;
};

TEST(SignalAdapter, EmissionsPassTheChosenArgumentsAndConstants) {
  struct Case {
    std::string signal;
    std::string slotText;
    std::function<void(TestSignals&)> emit;
    Journal received;
  };
  const std::string text = "txt";
  const Case cases[] = {
      {"e_void_int_int",
       "e_void_int_int($2,$1)",
       [](TestSignals& s) { s.Get<2>()(5, 9); },
       {"first:e_void_int_int(9,5)"}},
      {"e_void_int",
       "e_void_int_int_int($1,$1,$1)",
       [](TestSignals& s) { s.Get<1>()(7); },
       {"first:e_void_int_int_int(7,7,7)"}},
      {"e_void_int", "e_void_int_int($1,7)", [](TestSignals& s) { s.Get<1>()(5); }, {"first:e_void_int_int(5,7)"}},
      {"e_void_int",
       "e_void_double(0.5)",
       [](TestSignals& s) {
         s.Get<1>()(1);
         s.Get<1>()(-8);
       },
       {"first:e_void_double(0.5)", "first:e_void_double(0.5)"}},
      {"e_void_int_float",
       "e_void_int_float(3,$2)",
       [](TestSignals& s) { s.Get<4>()(1, 0.25f); },
       {"first:e_void_int_float(3,0.25)"}},
      {"e_void_double_int", "e_void_int($2)", [](TestSignals& s) { s.Get<11>()(1.5, 4); }, {"first:e_void_int(4)"}},
      {"e_void_string_int_int",
       "e_void_string_int_int($1,$3,$2)",
       [&](TestSignals& s) { s.Get<8>()(text, 8, 9); },
       {"first:e_void_string_int_int(txt,9,8)"}},
      {"e_void_void",
       "e_void_string_int_int('a',1,2)",
       [](TestSignals& s) {
         s.Get<0>()();
         s.Get<0>()();
       },
       {"first:e_void_string_int_int(a,1,2)", "first:e_void_string_int_int(a,1,2)"}},
      {"e_void_double", "e_void_void()", [](TestSignals& s) { s.Get<9>()(3.5); }, {"first:e_void_void()"}},
      {"e_void_string_int", "e_void_int($2)", [&](TestSignals& s) { s.Get<7>()(text, 6); }, {"first:e_void_int(6)"}},
      {"e_void_void", "e_void_string( 'a b,c' )", [](TestSignals& s) { s.Get<0>()(); }, {"first:e_void_string(a b,c)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slotText);
    Rig rig;
    ASSERT_TRUE(rig.ToFirst().ConnectByName(c.signal, c.slotText));
    c.emit(rig.source);
    EXPECT_EQ(rig.journal, c.received);
  }

  // A text reaches the slot as the emitter's own object; a quoted constant as its inner text.
  TestSignals source;
  Probe probe;
  ASSERT_TRUE(SignalConnector(&source, &probe).ConnectByName("e_void_string", "pair($1,'x')"));
  const std::string emitted = "from the emitter";
  source.Get<5>()(emitted);
  EXPECT_EQ(probe.mFirst, &emitted);
  ASSERT_NE(probe.mSecond, nullptr);
  EXPECT_EQ(*probe.mSecond, "x");
}

// Readings of one token for a (int) signal and a slot argument at position 1.
struct Reading {
  bool mAccepted = false;
  double mValue = 0;
  std::string mText;
  int32_t mIndex = -7;
  std::vector<std::string> mLog;
};

template <typename T> Reading Read(const std::string& token) {
  ScopedConsoleLog log(kSignalLog);
  Reading reading;
  T constant{};
  reading.mAccepted = ParseAdapterArg<void(int), T>(token, constant, reading.mIndex, 1, "sig", "s");
  if constexpr (std::is_same_v<T, std::string>)
    reading.mText = constant;
  else
    reading.mValue = static_cast<double>(constant);
  reading.mLog = Texts(log.Capture());
  return reading;
}

TEST(SignalAdapter, NumberReadings) {
  struct Case {
    char type; // i, f, d
    std::string token;
    std::optional<double> value;
    std::string failure; // the exception text when refused
  };
  const Case cases[] = {
      {'i', "12abc", 12, ""},
      {'i', "12.9", 12, ""},
      {'i', "0x10", 0, ""},
      {'i', "1e3", 1, ""},
      {'i', " -5", -5, ""},
      {'d', "1e3", 1000, ""},
      {'f', "1.5x", 1.5, ""},
      {'d', ".5", 0.5, ""},
      {'i', "-2147483648", -2147483648.0, ""},
      {'i', "2147483647", 2147483647.0, ""},
      {'i', "2147483648", std::nullopt, "stoi argument out of range"},
      {'i', "$0", std::nullopt, "invalid stoi argument"},
      {'i', "$4", std::nullopt, "invalid stoi argument"},
      {'i', "'12'", std::nullopt, "invalid stoi argument"},
      {'f', "1e-40", std::nullopt, "stof argument out of range"},
      {'f', "1e39", std::nullopt, "stof argument out of range"},
      {'f', "abc", std::nullopt, "invalid stof argument"},
      {'d', "1e400", std::nullopt, "stod argument out of range"},
      {'d', "x1", std::nullopt, "invalid stod argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + " " + c.token);
    const Reading reading = c.type == 'i'   ? Read<int>(c.token)
                            : c.type == 'f' ? Read<float>(c.token)
                                            : Read<double>(c.token);
    const std::string typeName = c.type == 'i' ? "int" : c.type == 'f' ? "float" : "double";
    EXPECT_EQ(reading.mAccepted, c.value.has_value());
    EXPECT_EQ(reading.mIndex, 0);
    if (c.value) {
      EXPECT_EQ(reading.mValue, *c.value);
      EXPECT_TRUE(reading.mLog.empty());
    } else {
      EXPECT_EQ(reading.mLog,
                std::vector<std::string>{"Bad value '" + c.token + "' for argument 1 of slot s. Expected a " +
                                         typeName + ".\n(exception: " + c.failure + ")"});
    }
  }
}

TEST(SignalAdapter, TextReadings) {
  const std::string quoteRule = ": Strings need to be between single quotes ' or back quotes `.";
  struct Case {
    std::string token;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"''", ""},           {"`it's`", "it's"},      {"'$1'", "$1"},        {"' a, b '", " a, b "},
      {"'", std::nullopt},  {"'abc`", std::nullopt}, {"abc", std::nullopt}, {"$0", std::nullopt},
      {"$4", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    const Reading reading = Read<std::string>(c.token);
    EXPECT_EQ(reading.mAccepted, c.text.has_value());
    EXPECT_EQ(reading.mIndex, 0);
    if (c.text) {
      EXPECT_EQ(reading.mText, *c.text);
      EXPECT_TRUE(reading.mLog.empty());
    } else {
      EXPECT_EQ(reading.mLog,
                std::vector<std::string>{"Bad value " + c.token + " for argument 1 of slot s" + quoteRule});
    }
  }
}

// Every refusal writes one message, the first one met, and leaves nothing connected.
TEST(SignalAdapter, OneRefusalNothingLeft) {
  struct Case {
    std::string signal;
    std::string slotText;
    std::string text;
  };
  const Case cases[] = {
      {"e_void_int", "e_void_int_int($1,$2)",
       "Can't connect argument $2 of signal e_void_int to argument 2 of slot e_void_int_int: signal has 1 arguments."},
      {"e_void_string_int_int", "e_void_string_int_int(abc,$9,x)",
       "Bad value abc for argument 1 of slot e_void_string_int_int: Strings need to be between single quotes ' or "
       "back quotes `."},
      {"e_void_int", "e_void_int_int(1,x)",
       "Bad value 'x' for argument 2 of slot e_void_int_int. Expected a int.\n(exception: invalid stoi argument)"},
      {"e_void_void", "e_void_int($1)",
       "Can't connect argument $1 of signal e_void_void to argument 1 of slot e_void_int: signal has 0 arguments."},
      {"e_void_double", "e_void_int($1)",
       "Can't connect argument $1 of signal e_void_double to argument 1 of slot e_void_int: not the same type"},
      {"e_void_int", "e_void_int()", "Bad number of arguments for slot e_void_int. Expected 1, got 0."},
      {"e_void_string_int_int", "e_void_string_int_int('a',1)",
       "Bad number of arguments for slot e_void_string_int_int. Expected 3, got 2."},
      {"e_void_int", "e_void_int_int(1,,2)", "Bad argument list: e_void_int_int(1,,2): missing argument before comma."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slotText);
    ScopedConsoleLog log(kSignalLog);
    Rig rig;
    EXPECT_FALSE(rig.ToFirst().ConnectByName(c.signal, c.slotText));
    EXPECT_EQ(Texts(log.Capture()), std::vector<std::string>{c.text});
    EXPECT_TRUE(rig.source.GetConnections().empty());
    EmitEach(rig.source);
    EXPECT_TRUE(rig.journal.empty());
  }

  // A slot without a callable would fail at every emission: refused at connection time.
  ScopedConsoleLog log(kSignalLog);
  Rig rig;
  rig.first->RegisterSlot<void(int)>("hollow", SlotCallable<void(int)>());
  EXPECT_FALSE(rig.ToFirst().ConnectByName("e_void_int", "hollow($1)"));
  EXPECT_EQ(
      OnlyEntry(log.Capture(), "[SignalConnector::Connect] any_cast<boost::signals2::slot<??? *> failed ").mCategory,
      "internal");
  EXPECT_TRUE(rig.source.GetConnections().empty());
  rig.source.Get<1>()(1);
}

// A pair is connected once, directly or adapted, whatever the arguments; either text disconnects it.
TEST(SignalAdapter, OneConnectionPerPair) {
  const std::string exists = "[SignalConnector::Connect] connection already exists e_void_int";
  struct Case {
    std::string first;
    std::string second;
    Journal afterEmission; // of 4
  };
  const Case cases[] = {
      {"e_void_int", "e_void_int(7)", {"first:e_void_int(4)"}},
      {"e_void_int($1)", "e_void_int(7)", {"first:e_void_int(4)"}},
      {"e_void_int(7)", "e_void_int", {"first:e_void_int(7)"}},
  };
  for (const Case& c : cases)
    for (const std::string disconnectText : {"e_void_int", "e_void_int(1,2,3)"}) {
      SCOPED_TRACE(c.first + " then " + c.second + ", off by " + disconnectText);
      ScopedConsoleLog log(kSignalLog);
      Rig rig;
      ASSERT_TRUE(rig.ToFirst().ConnectByName("e_void_int", c.first));
      EXPECT_FALSE(rig.ToFirst().ConnectByName("e_void_int", c.second));
      EXPECT_EQ(OnlyEntry(log.Capture(), exists).mCategory, "internal");
      rig.source.Get<1>()(4);
      EXPECT_EQ(rig.journal, c.afterEmission);
      EXPECT_EQ(rig.source.GetConnections().size(), 1u);

      EXPECT_TRUE(rig.ToFirst().Disconnect("e_void_int", disconnectText));
      EXPECT_TRUE(rig.source.GetConnections().empty());
      rig.journal.clear();
      rig.source.Get<1>()(4);
      EXPECT_TRUE(rig.journal.empty());
      EXPECT_TRUE(rig.ToFirst().ConnectByName("e_void_int", c.second));
    }
}

TEST(SignalAdapter, DestroyedDestinationOfAnAdaptedConnectionIsNeverCalled) {
  Rig rig;
  ASSERT_TRUE(rig.ToFirst().ConnectByName("e_void_string_int", "e_void_string_int_int($1,$2,$2)"));
  ASSERT_TRUE(rig.To(*rig.second).ConnectByName("e_void_string_int", "e_void_int($2)"));
  rig.first.reset();
  rig.source.Get<7>()("t", 3);
  EXPECT_EQ(rig.journal, Journal{"second:e_void_int(3)"});
}

// What the slot of an AdapterCall over (int, float) -> (int, float) received.
struct Received {
  int mCalls = 0;
  int mInt = 0;
  float mFloat = 0;
};

AdapterCall<void(int, float), void(int, float)> MakeCall(std::shared_ptr<Received> into, int32_t first,
                                                         int32_t second) {
  AdapterArgs<void(int, float)> args;
  args.mConstants = {3, 0.5f};
  args.mIndexes = {first, second};
  return {[into](int i, float f) {
            ++into->mCalls;
            into->mInt = i;
            into->mFloat = f;
          },
          std::move(args)};
}

TEST(SignalAdapter, IndexesOutsideTheSignalsOwnGiveTheConstant) {
  struct Case {
    int32_t first;
    int32_t second;
    int expectedInt;
    float expectedFloat;
  };
  const Case cases[] = {
      {1, 2, 1, 0.25f}, // both from the signal
      {0, 0, 3, 0.5f},  // both constants
      {4, -1, 3, 0.5f}, // outside the signal
      {2, 1, 3, 0.5f},  // each names the other's type
      {-1, 4, 3, 0.5f},
  };
  for (const Case& c : cases) {
    auto received = std::make_shared<Received>();
    MakeCall(received, c.first, c.second)(1, 0.25f);
    EXPECT_EQ(received->mCalls, 1);
    EXPECT_EQ(received->mInt, c.expectedInt) << c.first << "," << c.second;
    EXPECT_EQ(received->mFloat, c.expectedFloat) << c.first << "," << c.second;
  }
}

TEST(SignalAdapter, CopyOutlivesItsSource) {
  auto received = std::make_shared<Received>();
  std::optional<AdapterCall<void(int, float), void(int, float)>> original(MakeCall(received, 0, 2));
  const auto copy = *original;
  original.reset();
  copy(9, 1.25f);
  EXPECT_EQ(received->mCalls, 1);
  EXPECT_EQ(received->mInt, 3);
  EXPECT_EQ(received->mFloat, 1.25f);

  // Texts: the constant is the copy's own.
  std::string seen;
  AdapterArgs<void(const std::string&)> args;
  std::get<0>(args.mConstants) = "kept";
  auto text = std::make_unique<AdapterCall<void(), void(const std::string&)>>(
      [&seen](const std::string& value) { seen = value; }, std::move(args));
  const auto textCopy = *text;
  text.reset();
  textCopy();
  EXPECT_EQ(seen, "kept");
}

TEST(SignalAdapter, CallsAllocateNothing) {
  const std::string longText(200, 'x');
  const std::string* seen = nullptr;
  AdapterArgs<void(const std::string&, const std::string&)> args;
  std::get<1>(args.mConstants) = std::string(100, 'c');
  args.mIndexes = {1, 0};
  const AdapterCall<void(const std::string&, int), void(const std::string&, const std::string&)> call(
      [&seen](const std::string& first, const std::string& second) { seen = second.size() == 100 ? &first : nullptr; },
      std::move(args));
  {
    AllocationScope scope;
    call(longText, 5);
    EXPECT_EQ(scope.Count(), 0);
  }
  EXPECT_EQ(seen, &longText);

  // Through an emission: whatever the signal itself costs per emission (its tracking of the
  // destination), the adapted connection costs the same as a direct one.
  auto emissionCost = [&](const std::string& slotText) {
    TestSignals source;
    Probe probe;
    EXPECT_TRUE(SignalConnector(&source, &probe).ConnectByName("e_void_string_string", slotText));
    source.Get<6>()(longText, longText);
    AllocationScope scope;
    source.Get<6>()(longText, longText);
    EXPECT_EQ(probe.mFirst, &longText);
    return scope.Count();
  };
  const int64_t direct = emissionCost("pair");
  const int64_t adapted = emissionCost("pair($1,'const')");
  EXPECT_EQ(adapted, direct);
  RecordProperty("DirectEmissionAllocations", std::to_string(direct));
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::Test
