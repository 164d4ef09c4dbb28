#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalConnector.h"

#include "tests/jucenorvanelib/DeclarativeUI/Signals/SignalTestSupport.h"

#include <gtest/gtest.h>

namespace Norvane::JuceNorvaneLib::DeclarativeUI::Test {
namespace {

using Norvane::Test::ScopedConsoleLog;

TEST(AdapterArgsTokenizer, SplitsArgumentLists) {
  struct Case {
    std::string args;
    std::vector<std::string> tokens;
    std::string shortened; // what the argument text is cut to
  };
  const Case cases[] = {
      {"", {}, ""},
      {"   ", {}, "   "},
      {"$1", {"$1"}, "$1"},
      {"$1,'a b,c'", {"$1", "'a b,c'"}, "$1,'a b,c'"},
      {" 5 ,  $2 ", {"5", "$2"}, " 5 ,  $2"},
      {"`it's`", {"`it's`"}, "`it's`"},
      {"'say `hi`', `a,'b'`", {"'say `hi`'", "`a,'b'`"}, "'say `hi`', `a,'b'`"},
      {"a'b", {"a'b"}, "a'b"},
      {"1\t2", {"1\t2"}, "1\t2"},
      {"-1.5e3,x ,  y", {"-1.5e3", "x", "y"}, "-1.5e3,x ,  y"},
  };
  for (const Case& c : cases) {
    ScopedConsoleLog log(kSignalLog);
    std::string_view args = c.args;
    std::vector<std::string_view> tokens;
    EXPECT_TRUE(SignalConnector::TokenizeAdapterArgs(args, tokens, "s")) << c.args;
    EXPECT_EQ(std::vector<std::string>(tokens.begin(), tokens.end()), c.tokens) << c.args;
    EXPECT_EQ(args, c.shortened);
    // Tokens are views into the caller's text, not copies.
    for (std::string_view token : tokens)
      EXPECT_TRUE(token.data() >= c.args.data() && token.data() + token.size() <= c.args.data() + c.args.size());
    EXPECT_TRUE(Entries(log.Capture()).empty()) << c.args;
  }
}

TEST(AdapterArgsTokenizer, RefusesBadArgumentLists) {
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"1,,2", "Bad argument list: s(1,,2): missing argument before comma."},
      {",1", "Bad argument list: s(,1): missing argument before comma."},
      {" , 1", "Bad argument list: s( , 1): missing argument before comma."},
      {"1,  ", "Bad argument list: s(1,): missing argument after last comma"},
      {",", "Bad argument list: s(,): missing argument after last comma"},
      {"1 2", "Bad argument list: s(1 2): missing comma after 1"},
      {"'abc", "Bad argument list: s('abc): mismatched ' quote."},
      {"`abc", "Bad argument list: s(`abc): mismatched ` quote."},
      {"`abc'", "Bad argument list: s(`abc'): mismatched ` quote."},
      {"'a'b", "Bad argument list: s('a'b): missing comma after 'a'"},
      {"$1, 'x' 'y' ", "Bad argument list: s($1, 'x' 'y'): missing comma after 'x'"},
  };
  for (const Case& c : cases) {
    ScopedConsoleLog log(kSignalLog);
    std::string_view args = c.args;
    std::vector<std::string_view> tokens;
    EXPECT_FALSE(SignalConnector::TokenizeAdapterArgs(args, tokens, "s")) << c.args;
    const std::vector<LogEntry> entries = Entries(log.Capture());
    ASSERT_EQ(entries.size(), 1u) << c.args;
    EXPECT_EQ(entries[0].mText, c.message);
    EXPECT_TRUE(entries[0].mPlaced) << entries[0].mMessage;
    EXPECT_EQ(entries[0].mCategory, "description");
    EXPECT_EQ(entries[0].mLevel, "error");
  }
}

} // namespace
} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::Test
