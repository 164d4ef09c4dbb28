#include "jucenorvanelib/src/Utils/ForLoopVariable.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include "tests/jucenorvanelib/Utils/FakeShared.h"
#include "tests/jucenorvanelib/Utils/LoopTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {
namespace {

using Test::ErrorOf;
using Test::FakeShared;
using Test::HasMessage;
using Test::ParseXml;

class ForLoopTest : public ::testing::Test {
protected:
  ForLoopTest() { mShared.mExtension.clear(); }

  std::vector<ForLoopVariable> Parse(const std::string& attributes) {
    mHolder = ParseXml("<for " + attributes + "/>");
    return XMLUtils::ParseForLoopAttributes(mHolder->GetRoot(), mShared);
  }

  // What every variable defines now: "name=string" or "name=string/number".
  std::string Constants(const std::vector<ForLoopVariable>& variables) const {
    std::ostringstream text;
    text.precision(12);
    for (const ForLoopVariable& variable : variables) {
      if (text.tellp() > 0)
        text << ' ';
      const auto found = mShared.mStringConstants.find(variable.GetName());
      text << variable.GetName() << '=' << (found == mShared.mStringConstants.end() ? "<none>" : found->second);
      if (const auto number = mShared.mDoubleConstants.find(variable.GetName());
          number != mShared.mDoubleConstants.end())
        text << '/' << number->second;
    }
    return text.str();
  }

  // The loop protocol by hand: Next on every variable each pass, stop when any returned false.
  std::vector<std::string> RunPasses(std::vector<ForLoopVariable>& variables, bool numericConstants) {
    std::vector<std::string> passes;
    while (passes.size() < 100) {
      bool all = true;
      for (ForLoopVariable& variable : variables)
        if (!variable.Next(mShared, numericConstants))
          all = false;
      if (!all)
        return passes;
      passes.push_back(Constants(variables));
    }
    ADD_FAILURE() << "the loop does not end";
    return passes;
  }

  FakeShared mShared;
  std::unique_ptr<XMLDocumentHolder> mHolder;
};

TEST_F(ForLoopTest, PassesFollowTheVariables) {
  struct Case {
    const char* attributes;
    bool numericConstants;
    std::vector<std::string> passes;
    int64_t count;
  };
  const Case cases[] = {
      {R"(src="i" from="1" to="3")", false, {"i=1", "i=2", "i=3"}, 3},
      {R"(src="i" from="1" to="3")", true, {"i=1/1", "i=2/2", "i=3/3"}, 3},
      {R"(src="i" from="1" to="3" inclusive="false")", false, {"i=1", "i=2"}, 3},
      {R"(src="i" from="3" to="1")", false, {"i=3", "i=2", "i=1"}, 3},
      {R"(src="i" from="1" to="6" inc="2")", false, {"i=1", "i=3", "i=5"}, 3},
      {R"(src="i" from="6" to="1" inc="2")", false, {"i=6", "i=4", "i=2"}, 3},
      {R"(src="i" from="2" to="2")", false, {"i=2"}, 1},
      {R"(src="i" from="2" to="2" inclusive="false")", false, {}, 1},
      {R"(src="i" from="a" to="C")", true, {"i=a", "i=b", "i=c"}, 3}, // letters never define numbers
      {R"(src="i" from="Z" to="x")", false, {"i=Z", "i=Y", "i=X"}, 3},
      {R"(src="i" from="a" to="e" inc="2")", false, {"i=a", "i=c", "i=e"}, 3},
      {R"(src="i" in="a,b,,c")", true, {"i=a", "i=b", "i=c"}, 3},
      {R"(src="i" in="1,2.5,-3")", true, {"i=1/1", "i=2.5/2.5", "i=-3/-3"}, 3},
      {R"(src="i" in="1,2.5,-3")", false, {"i=1", "i=2.5", "i=-3"}, 3},
      {R"(src="i" from="1" to="3" index="n")", true, {"i=1/1 n=1/1", "i=2/2 n=2/2", "i=3/3 n=3/3"}, 3},
      {R"(src="i" in="x,y,z" src2="j" from2="10" to2="30" inc2="10" index="n")",
       false,
       {"i=x j=10 n=1", "i=y j=20 n=2", "i=z j=30 n=3"},
       3},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.attributes);
    std::vector<ForLoopVariable> variables = Parse(test.attributes);
    EXPECT_EQ(variables.front().GetCount(), test.count);
    EXPECT_EQ(RunPasses(variables, test.numericConstants), test.passes);
    // Every variable ran out together, so each removed what it defined.
    EXPECT_TRUE(mShared.mStringConstants.empty());
    EXPECT_TRUE(mShared.mDoubleConstants.empty());
  }
}

TEST_F(ForLoopTest, VariablesDescribeWhatWasRead) {
  std::vector<ForLoopVariable> list = Parse(R"(src="i" in="a,b,,c")");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0].IsList());
  EXPECT_FALSE(list[0].IsNumeric());
  EXPECT_EQ(list[0].GetValues(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(list[0].GetFrom(), "a");
  EXPECT_EQ(list[0].GetTo(), "c");
  EXPECT_TRUE(list[0].GetCurrent().empty());

  std::vector<ForLoopVariable> range = Parse(R"(src="k" from="7" to="1+2" inc="2" src2="m" in2="1,-2,3.5" index="n")");
  ASSERT_EQ(range.size(), 3u);
  EXPECT_EQ(range[0].GetName(), "k");
  EXPECT_EQ(range[0].GetTo(), "3");
  EXPECT_TRUE(range[0].IsDescending());
  EXPECT_TRUE(range[0].IsNumeric());
  EXPECT_EQ(range[0].GetIncrement(), 2);
  EXPECT_TRUE(range[1].IsNumeric());
  EXPECT_EQ(range[2].GetName(), "n");
  EXPECT_EQ(range[2].GetFrom(), "1");
  EXPECT_EQ(range[2].GetTo(), "3");
}

TEST_F(ForLoopTest, AttributesUseTheBuildersConstants) {
  mShared.mModernSyntax = true;
  mShared.mStringConstants = {{"LIST", "p,q"}, {"IDX", "pass"}};
  mShared.mDoubleConstants = {{"LOW", 2}, {"STEP", 2}, {"OFF", 0}};
  mShared.mExtension = ",r"; // the builder's own expansion applies to "in" lists
  std::vector<ForLoopVariable> variables =
      Parse(R"(src="i" in="${LIST}" src2="j" from2="LOW" to2="${LOW}+4" inc2="STEP" index="${IDX}")");
  EXPECT_EQ(RunPasses(variables, false),
            (std::vector<std::string>{"i=p j=2 pass=1", "i=q j=4 pass=2", "i=r j=6 pass=3"}));

  variables = Parse(R"(src="i" from="0" to="2" inclusive="${OFF}")");
  EXPECT_EQ(RunPasses(variables, false), (std::vector<std::string>{"i=0", "i=1"}));
}

TEST_F(ForLoopTest, ReadingErrorsLeaveTheConstantsAlone) {
  struct Case {
    const char* attributes;
    const char* message;
  };
  const Case cases[] = {
      {R"(src="i" from="1" to="3" src2="j" from2="1" to2="4")",
       "<for>: All src must have the same number of values (4 values for j conflicts with 3 for previous srcs."},
      {R"(src="i" in="a" from="1")", "<for>: src can't have both 'in' and 'from'/'to' for the same src."},
      {R"(src="i" in="a" src2="j" in2="b" to2="1")",
       "<for>: src2 can't have both 'in2' and 'from2'/'to2' for the same src."},
      {R"(src="i" from="1")", "<for>: src needs 'from' and 'to', or 'in'."},
      {R"(src="i" in="a" src2="j" to2="4")", "<for>: src2 needs 'from2' and 'to2', or 'in2'."},
      {R"(from="1" to="3" index="n")", "<for>: requires at least one src."},
      {R"(src2="j" from2="1" to2="3")", "<for>: requires at least one src."},
      // Loops that could never end or have nothing to run over.
      {R"(src="i" from="1" to="3" inc="0")", "<for>: inc must be a positive step, not 0."},
      {R"(src="i" from="3" to="1" inc="-1")", "<for>: inc must be a positive step, not -1."},
      {R"(src="i" from="a" to="c" inc="0")", "<for>: inc must be a positive step, not 0."},
      {R"(src="i" in=",,")", "<for>: src has no values in 'in'."},
      {R"(src="i" in="a" src2="j" in2="")", "<for>: src2 has no values in 'in2'."},
      // Bounds that a 32-bit integer cannot hold.
      {R"(src="i" from="3000000000" to="1")", "<for>: from value 3000000000 does not fit a 32-bit integer."},
      {R"(src="i" from="1" to="-2147483649")", "<for>: to value -2147483649 does not fit a 32-bit integer."},
      {R"(src="i" from="0" src2="j" from2="1/0" to2="1" to="1")",
       "<for>: from2 value inf does not fit a 32-bit integer."},
  };
  mShared.mStringConstants = {{"X", "x"}};
  mShared.mDoubleConstants = {{"Y", 1}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.attributes);
    const std::string what = ErrorOf([&] { Parse(test.attributes); });
    EXPECT_TRUE(HasMessage(what, test.message)) << what;
    EXPECT_EQ(mShared.mStringConstants, (StringTable{{"X", "x"}}));
    EXPECT_EQ(mShared.mDoubleConstants.size(), 1u);
  }
}

TEST_F(ForLoopTest, ALoopVariableMustNotReuseAStringConstant) {
  mShared.mStringConstants = {{"i", "mine"}};
  std::vector<ForLoopVariable> variables = Parse(R"(src="i" from="1" to="3")");
  const std::string what = ErrorOf([&] { variables[0].Next(mShared, false); });
  EXPECT_TRUE(HasMessage(what, "String constant i already exists !")) << what;
  // Ending the loop removes only what the loop defined.
  {
    ForLoop loop(Parse(R"(src="i" from="1" to="3")"), mShared, false);
    EXPECT_THROW(loop.NextPass(), CException);
  }
  EXPECT_EQ(mShared.mStringConstants.at("i"), "mine");
}

TEST_F(ForLoopTest, BoundsAtTheEdgesOfInt32StepIn64Bits) {
  std::vector<ForLoopVariable> wide = Parse(R"(src="i" from="-2147483648" to="2147483647" index="n")");
  EXPECT_EQ(wide[0].GetCount(), 4294967296);
  EXPECT_EQ(wide[1].GetTo(), "4294967296");

  std::vector<ForLoopVariable> big = Parse(R"(src="i" from="-2147483648" to="2147483647" inc="2147483647")");
  EXPECT_EQ(big[0].GetCount(), 3);
  EXPECT_EQ(RunPasses(big, true),
            (std::vector<std::string>{"i=-2147483648/-2147483648", "i=-1/-1", "i=2147483646/2147483646"}));

  std::vector<ForLoopVariable> down = Parse(R"(src="i" from="-2147483647" to="-2147483648" inc="5")");
  EXPECT_EQ(RunPasses(down, false), (std::vector<std::string>{"i=-2147483647"}));
  EXPECT_TRUE(mShared.mStringConstants.empty());
}

TEST_F(ForLoopTest, EndingALoopRemovesEveryVariable) {
  // An exclusive range next to the inclusive index: the range runs out while the index still
  // holds 3. The hand-run protocol leaves n behind, and a later loop over n then fails.
  std::vector<ForLoopVariable> variables = Parse(R"(src="i" from="1" to="3" inclusive="false" index="n")");
  EXPECT_EQ(RunPasses(variables, true), (std::vector<std::string>{"i=1/1 n=1/1", "i=2/2 n=2/2"}));
  EXPECT_EQ(mShared.mStringConstants, (StringTable{{"n", "3"}}));
  mShared.mStringConstants.clear();
  mShared.mDoubleConstants.clear();

  std::vector<std::string> passes;
  for (int round = 0; round < 2; ++round) {
    ForLoop loop(Parse(R"(src="i" from="1" to="3" inclusive="false" index="n")"), mShared, true);
    while (loop.NextPass())
      passes.push_back(Constants(loop.GetVariables()));
    EXPECT_FALSE(loop.NextPass());
    EXPECT_TRUE(mShared.mStringConstants.empty());
    EXPECT_TRUE(mShared.mDoubleConstants.empty());
  }
  EXPECT_EQ(passes, (std::vector<std::string>{"i=1/1 n=1/1", "i=2/2 n=2/2", "i=1/1 n=1/1", "i=2/2 n=2/2"}));

  // Ended early, or left by an exception from the loop's body.
  {
    ForLoop loop(Parse(R"(src="i" in="a,b" src2="j" from2="1" to2="2")"), mShared, true);
    ASSERT_TRUE(loop.NextPass());
    EXPECT_EQ(mShared.mStringConstants.size(), 2u);
    EXPECT_EQ(mShared.mDoubleConstants.size(), 1u);
  }
  EXPECT_TRUE(mShared.mStringConstants.empty());
  EXPECT_TRUE(mShared.mDoubleConstants.empty());
  EXPECT_THROW(
      {
        ForLoop loop(Parse(R"(src="i" from="1" to="2")"), mShared, false);
        while (loop.NextPass())
          NV_THROW("body failed");
      },
      CException);
  EXPECT_TRUE(mShared.mStringConstants.empty());
}

TEST_F(ForLoopTest, ANumericListItemThatIsNoNumberIsRefused) {
  // "-" passes the numeric test by its characters but reads as no number.
  std::vector<ForLoopVariable> variables = Parse(R"(src="i" in="1,-")");
  ASSERT_TRUE(variables[0].IsNumeric());
  ASSERT_TRUE(variables[0].Next(mShared, true));
  const std::string what = ErrorOf([&] { variables[0].Next(mShared, true); });
  EXPECT_TRUE(HasMessage(what, "<for>: value '-' of i is not a number.")) << what;
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
