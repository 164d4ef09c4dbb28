#include "tests/wrapperlib/NorvaneProcessor/ParamReaderTestSupport.h"

#include "basictools/CException.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Norvane::WrapperLib::DescriptionTests {
namespace {

using Names = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// The two containers

TEST_F(ParamReaderTest, EachContainerIsRequiredOnce) {
  struct Case {
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {"<vst/>", "Node (internal) required not defined "},
      {"<internal/>", "Node (vst) required not defined "},
      {"<vst/><internal/><vst/>", "Only one vst node is allowed"},
      {"<vst/><internal/><internal/>", "Only one internal node is allowed"},
  };
  for (const Case& c : cases)
    ExpectError(LoadText(RawDocument(c.body), false, "case" + std::to_string(&c - cases) + ".xml"), c.error);
}

// ---------------------------------------------------------------------------------------------
// Blocks

TEST_F(ParamReaderTest, BlocksExpandIntoNumberedNames) {
  struct Case {
    std::string vst;
    Names names;
  };
  const std::string level = R"(<param name="Level"/>)";
  const Case cases[] = {
      {R"(<block name="Osc" nbblock="3">)" + level + "</block>", {"Osc1_Level", "Osc2_Level", "Osc3_Level"}},
      {R"(<block name="Osc" nbblock="3" firstblock="0">)" + level + "</block>",
       {"Osc0_Level", "Osc1_Level", "Osc2_Level"}},
      {R"(<block name="Osc" nbblock="1" firstblock="7">)" + level + "</block>", {"Osc_Level"}},
      {R"(<block name="Osc">)" + level + "</block>", {"Osc_Level"}},
      {R"(<block name="Osc" nbblock="0">)" + level + R"(</block><param name="After"/>)", {"After"}},
      {R"(<block name="Osc" nbblock="N - 0.5">)" + level + "</block>", {"Osc1_Level", "Osc2_Level"}},
      {R"(<block name="Osc" nbblock="2"><block name="Voice" nbblock="2"><param name="Gain"/></block></block>)",
       {"Osc1_Voice1_Gain", "Osc1_Voice2_Gain", "Osc2_Voice1_Gain", "Osc2_Voice2_Gain"}},
      {R"(<block name="Osc" nbblock="2" underscore="false"><block name="Voice" nbblock="2"><param name="Gain"/>)"
       R"(</block></block>)",
       {"Osc1Voice1_Gain", "Osc1Voice2_Gain", "Osc2Voice1_Gain", "Osc2Voice2_Gain"}},
      {R"(<block name="Osc" nbblock="3" block2_name="Sub">)" + level + "</block>",
       {"Osc1_Level", "Sub_Level", "Osc3_Level"}},
      {R"(<block name="Osc" nbblock="3" name_list="L3">)" + level + "</block>",
       {"Sine_Level", "Saw_Level", "Pulse_Level"}},
      // A nameless grouping block adds neither a name part nor a separator of its own.
      {R"(<block name="" group_name="Env"><param name="A"/></block>)", {"A"}},
      {R"(<block name="Osc" nbblock="2"><block name="" group_name="Env"><param name="A"/></block></block>)",
       {"Osc1_A", "Osc2_A"}},
      // An unnamed parameter is its prefix.
      {R"(<block name="Key" nbblock="2" underscore="0"><param name=""/></block>)", {"Key1", "Key2"}},
  };
  const std::string lists =
      R"(<constants><double name="N" value="3"/></constants>)"
      R"(<item_list name="L3"><item text="Sine"/><item text="Saw"/><item text="Pulse"/></item_list>)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vst);
    ExpectLoaded(LoadParams(c.vst, "", lists));
    EXPECT_EQ(DeclaredNames(true, c.names.size() + 1), [&] {
      Names expected = c.names;
      expected.push_back("VST_ProgramChange_0"); // the built-ins follow at once
      return expected;
    }());
  }
}

TEST_F(ParamReaderTest, BlocksHandDownDisplayNamesProcessorNamesAndGroups) {
  ExpectLoaded(
      LoadParams(R"(<block name="Osc" nbblock="2" display_name="Oscillator" block_procname="OSC">)"
                 R"(  <param name="Level" processor_paramname="LVL"/><param name="Pan"/>)"
                 R"(  <block name="Env" nbblock="2" block1_displayname="Attack IDX_Osc" group_name="Envelope IDX_Env">)"
                 R"(    <param name="Time"/>)"
                 R"(  </block>)"
                 R"(</block>)"
                 R"(<block name="Lfo" nbblock="2" block_procname_no_prefix="1" parent_group_name="Mod">)"
                 R"(  <param name="Rate" processor_paramname="RATE"/><param name="Depth" processor_paramname="DEPTH"/>)"
                 R"(</block>)"
                 R"(<block name="Filter" parent_group_name="" group_name="Cut"><param name="Freq"/></block>)"
                 R"(<block name="Keys" nbblock="2" display_name_list="Shown"><param name="On"/></block>)",
                 "", R"(<item_list name="Shown"><item text="Lower"/><item text="Upper"/></item_list>)"));

  EXPECT_EQ(Param("Osc1_Level").mDisplayName, "Oscillator1 Level");
  EXPECT_EQ(Param("Osc2_Level").mProcessorParamName, "OSC2_LVL");
  EXPECT_EQ(Param("Osc2_Pan").mProcessorParamName, "Osc2_Pan");
  EXPECT_EQ(Param("Osc1_Level").mParentGroupName, "Oscillator1");
  EXPECT_EQ(Param("Osc1_Level").mGroupName, "");
  // Nested: display part from the instance attribute (indices replaced), groups from the block.
  EXPECT_EQ(Param("Osc2_Env1_Time").mDisplayName, "Oscillator2 Attack 2 Time");
  EXPECT_EQ(Param("Osc2_Env2_Time").mDisplayName, "Oscillator2 Env2 Time");
  EXPECT_EQ(Param("Osc2_Env2_Time").mParentGroupName, "Oscillator2");
  EXPECT_EQ(Param("Osc2_Env2_Time").mGroupName, "Envelope 2");
  // The keep-processor-name flag drops the name prefix from processor names.
  EXPECT_EQ(Param("Lfo2_Rate").mProcessorParamName, "RATE");
  EXPECT_EQ(Param("Lfo2_Rate").mParentGroupName, "Mod");
  EXPECT_EQ(Param("Lfo2_Rate").mGroupName, "Lfo2");
  // An empty parent group takes the group as the parent group.
  EXPECT_EQ(Param("Filter_Freq").mParentGroupName, "Cut");
  EXPECT_EQ(Param("Filter_Freq").mGroupName, "");
  EXPECT_EQ(Param("Keys2_On").mDisplayName, "Upper On");
}

TEST_F(ParamReaderTest, BlockFaultsFailTheRead) {
  struct Case {
    std::string vst;
    std::string error;
  };
  const std::string level = R"(<param name="Level"/>)";
  const Case cases[] = {
      {R"(<param name="First"/><block name="Osc" nbblock="-1">)" + level + "</block>", "Bad nbblock in block Osc: -1"},
      {R"(<block nbblock="-2">)" + level + "</block>", "Bad nbblock in block : -2"},
      {R"(<block name="Osc" nbblock="0/0">)" + level + "</block>", "Bad nbblock in block Osc: 0/0"},
      {R"(<block name="Osc" nbblock="2147483648">)" + level + "</block>", "Bad nbblock in block Osc: 2147483648"},
      {R"(<block name="Osc" nbblock="2" firstblock="1/0">)" + level + "</block>", "Bad firstblock in block Osc: 1/0"},
      {R"(<block nbblock="2">)" + level + "</block>", "Attribute (name) required not defined"},
      {R"(<block name="Osc" nbblock="3" name_list="L2">)" + level + "</block>",
       "item_list L2 has 2 values but block Osc expects 3"},
      {R"(<block name="Osc" nbblock="2" display_name_list="Nope">)" + level + "</block>",
       "can't find item_list Nope for block Osc"},
      {R"(<block name="Osc" underscore="yes">)" + level + "</block>",
       "Invalid argument for attribute underscore in node Osc: required one of 0, false, 1, true instead of : yes"},
      // Counted before anything is read or allocated.
      {R"(<block name="A" nbblock="2000"><block name="B" nbblock="2000"><block name="C" nbblock="2000">)" + level +
           "</block></block></block>",
       "Too many parameters in block: more than 1000000"},
      {R"(<block name="Osc" nbblock="1000001">)" + level + "</block>", "Too many parameters in vst: more than 1000000"},
      {R"(<block name="Osc" nbblock="2"><description/>)" + level + "</block>",
       "Node not enabled description under parent block"},
      {R"(<description/>)", "Node not enabled description under parent vst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vst);
    ExpectError(LoadParams(c.vst, "", R"(<item_list name="L2"><item text="a"/><item text="b"/></item_list>)"), c.error);
    EXPECT_EQ(mRecord.vstRead, 0u); // every fault above shows in the counting pass or at once
  }
}

TEST_F(ParamReaderTest, SectionsInsideContainersAreSkippedUnread) {
  ExpectLoaded(LoadParams(R"(<constants><double name="HIDDEN" value="1"/></constants>)"
                          R"(<item_list name="Hidden"><item text="a"/></item_list>)"
                          R"(<mapping-table name="HiddenTable" values="0,1"/>)"
                          R"(<block name="B"><item_list name="AlsoHidden"><item text="a"/></item_list>)"
                          R"(<param name="P"/></block>)",
                          R"(<item_list name="InternalHidden"><item text="a"/></item_list>)"));
  EXPECT_FALSE(Context().mItemLists.contains("Hidden"));
  EXPECT_FALSE(Context().mItemLists.contains("AlsoHidden"));
  EXPECT_FALSE(Context().mItemLists.contains("InternalHidden"));
  EXPECT_FALSE(Context().mNumericConstants.contains("HIDDEN"));
  EXPECT_FALSE(Set().GetCustomMappings().contains("HiddenTable"));
  EXPECT_TRUE(Id("B_P"));
}

TEST_F(ParamReaderTest, ConditionsInsideContainers) {
  const std::string constants =
      R"(<constants><double name="ON" value="1"/><string name="OFF_TEXT" value="0"/></constants>)";
  // A text constant is written as a reference; the numeric one bare.
  ExpectLoaded(
      LoadParams(R"(<if constant="ON"><param name="Yes"/><block name="B" nbblock="2"><param name="In"/></block></if>)"
                 R"(<if constant="${OFF_TEXT}"><param name="No"/></if><param name="Last"/>)",
                 R"(<if constant="ON - 1"><param name="NoInternal"/></if>)", constants));
  EXPECT_EQ(DeclaredNames(true, 5), (Names{"Yes", "B1_In", "B2_In", "Last", "VST_ProgramChange_0"}));
  EXPECT_EQ(mRecord.vstCounted, 4u);
  EXPECT_FALSE(Id("NoInternal"));

  ExpectError(LoadParams(R"(<if constant="2"><param name="P"/></if>)"), "<if>: constant must evaluate to 0 or 1.");
  ExpectError(LoadParams(R"(<if><param name="P"/></if>)"), "if: Attribute (constant) required not defined");
}

TEST_F(ParamReaderTest, DeprecatedPluginEnabledIsStillAdded) {
  const LoadOutcome outcome = LoadParams(R"(<param name="PluginEnabled"/>)");
  ExpectLoaded(outcome);
  EXPECT_TRUE(Id("PluginEnabled"));
  EXPECT_TRUE(outcome.Logged(
      "Deprecated mandatory parameter PluginEnabled found in xml parameters file, consider removing it."));
}

// ---------------------------------------------------------------------------------------------
// Included parameter files

TEST_F(ParamReaderTest, IncludedParameterFilesAddTheirParametersListsAndConstants) {
  mTemp.Write("inc/params.xml", R"(<parameters>
      <constants><double name="INC_ON" value="1"/></constants>
      <item_list name="IncList"><item text="x"/><item text="y"/></item_list>
      <mapping-table name="IncTable" values="1,2,4"/>
      <param name="FromFile" mapping-table="IncTable"><item_list name="IncList"/></param>
      <xmlfile_parameters filename="nested.xml"/>
    </parameters>)");
  mTemp.Write("inc/nested.xml", R"(<parameters><param name="Nested"/></parameters>)");
  // The condition comes before the include but sees its constant: includes are counted first.
  ExpectLoaded(LoadParams(R"(<if constant="INC_ON"><param name="Cond"/></if>)"
                          R"(<xmlfile_parameters filename="inc/params.xml"/>)"));
  EXPECT_EQ(DeclaredNames(true, 3), (Names{"Cond", "FromFile", "Nested"}));
  EXPECT_EQ(Param("FromFile").GetItemList(), (Names{"x", "y"}));
  EXPECT_FLOAT_EQ(Param("FromFile").mMapping.GetMax(), 4.f);
  EXPECT_EQ(Context().mDocumentPath, mTemp / ("params" + std::to_string(mLoads - 1) + ".xml"));
}

TEST_F(ParamReaderTest, IncludedFileFaults) {
  mTemp.Write("lists.xml", R"(<parameters><item_list name="X"><item text="a"/></item_list>)"
                           R"(<param name="P"/></parameters>)");
  mTemp.Write("self.xml", R"(<parameters><xmlfile_parameters filename="self.xml"/></parameters>)");
  mTemp.Write("odd.xml", R"(<parameters><processor/></parameters>)");
  // Read once it is fine; its list is registered again with every further instance.
  ExpectLoaded(LoadParams(R"(<block name="One"><xmlfile_parameters filename="lists.xml"/></block>)"));
  ExpectError(LoadParams(R"(<block name="Two" nbblock="2"><xmlfile_parameters filename="lists.xml"/></block>)"),
              "Duplicated Item List name X");
  ExpectError(LoadParams(R"(<xmlfile_parameters filename="self.xml"/>)"),
              "xml file '" + std::filesystem::weakly_canonical(mTemp / "self.xml").string() + "' includes itself.");
  ExpectError(LoadParams(R"(<xmlfile_parameters filename="missing.xml"/>)"),
              "xml file '" + mTemp / "missing.xml" + "' not found.");
  ExpectError(LoadParams(R"(<xmlfile_parameters/>)"), "Attribute (filename) required not defined");
  ExpectError(LoadParams(R"(<xmlfile_parameters filename="odd.xml"/>)"),
              "Node not enabled processor under parent parameters");
}

// ---------------------------------------------------------------------------------------------
// Block indices

TEST(ReplaceBlockIndicesTest, ReplacesEachIndexByTheNumberInTheFullName) {
  struct Case {
    const char* text;
    const char* fullName;
    int32_t offset;
    const char* result;
  };
  const Case cases[] = {
      {"IDX_Osc_IDX_Env", "Osc2_Env3_Amount", 0, "2_3"},
      {"Volume IDX_Osc", "Osc3_Volume", 0, "Volume 3"},
      {"Volume IDX_Osc", "Osc3_Volume", -1, "Volume 2"},
      {"IDX_OscIDX_Env", "Osc12_Env3", 0, "123"},
      {"IDX_Osc", "Osc0_Level", -1, "-1"},
      {"IDX_Env", "Envelope_Env4", 0, "4"}, // an occurrence without digits is passed over
      {"No index", "Osc1", 0, "No index"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ContentLoader::ReplaceBlockIndices(c.text, c.fullName, c.offset), c.result) << c.text;
}

TEST(ReplaceBlockIndicesTest, FaultsNameTheParameter) {
  struct Case {
    const char* text;
    const char* fullName;
    const char* error;
  };
  const Case cases[] = {
      {"IDX_Osc", "Osc_Level", "Couldn't find idx in block Osc for parameter Osc_Level"},
      {"IDX_Osc", "Level_Osc", "Bad block index for parameter Level_Osc: "},
      {"IDX_Osc", "Osc99999999999_Level", "Bad block index for parameter Osc99999999999_Level: 99999999999"},
      {"A IDX_ B", "Osc1", "Empty block name in 'A IDX_ B' for parameter Osc1"},
      {"IDX_", "Osc1", "Empty block name in 'IDX_' for parameter Osc1"},
  };
  for (const Case& c : cases) {
    try {
      ContentLoader::ReplaceBlockIndices(c.text, c.fullName, 0);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const CException& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, std::string(c.error).size() + 1), std::string(c.error) + "(")
          << error.what();
    }
  }
}

} // namespace
} // namespace Norvane::WrapperLib::DescriptionTests
