#include "tests/wrapperlib/NorvaneProcessor/DescriptionTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <regex>
#include <thread>

namespace Norvane::WrapperLib::DescriptionTests {
namespace {

constexpr const char* kProcessorA =
    R"(<processor instance="A" libname="Lumicore" libpath="unused" libpath64="x86_64-linux"/>)";
constexpr const char* kProcessorB =
    R"(<processor instance="B" libname="Other" libpath="unused" libpath64="x86_64-linux"/>)";

// ---------------------------------------------------------------------------------------------
// The document and its root

TEST_F(DescriptionTest, VersionAtTheLimitIsStoredWithTheGeneratedVersion) {
  const LoadOutcome outcome = Load("", R"(version="127.127.127" instrument_version_generated="2.1 beta")");
  ASSERT_EQ(outcome.status, 1) << outcome.error;
  EXPECT_EQ(Set().GetVersion(), (std::array<uint8_t, 3>{127, 127, 127}));
  EXPECT_EQ(Set().GetInstrumentVersionGenerated(), "2.1 beta");
  EXPECT_TRUE(outcome.Logged("Parsing processor contents file " + mTemp / "desc.xml"));
  EXPECT_TRUE(outcome.Logged("[XML] Check Internal Params Mandatory."));
}

TEST_F(DescriptionTest, RootFaultsFailTheReadWithTheirMessage) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {Document("", R"(version="128.0.0")"), "Version major should be inferior to 127"},
      {Document("", R"(version="1.128.0")"), "Version minor should be inferior to 127"},
      {Document("", R"(version="1.0.128")"), "Version bugfix should be inferior to 127"},
      {Document("", R"(version="-1.0.0")"), "Version major should not be negative"},
      {Document("", R"(version="1.2")"), "Version without 2 . : 1.2"},
      {Document("", R"(vers="1.0.0")"), "Attribute (version) required not defined"},
      {"<root version=\"1.0.0\"></root>", "Node (rootnode) required not defined "},
      {"<rootnode version=\"1.0.0\">", "Node (rootnode) required not defined "},
      {Document("", R"(version="1.0.0" sonvista_params="yes")"),
       "Invalid argument for attribute sonvista_params in node rootnode: required one of 0, false, 1, true instead "
       "of : yes"},
  };
  for (const Case& c : cases) {
    const LoadOutcome outcome = LoadText(c.text, true, "case" + std::to_string(&c - cases) + ".xml");
    EXPECT_EQ(outcome.status, 2) << c.error;
    EXPECT_EQ(outcome.error, c.error);
  }
}

TEST_F(DescriptionTest, RootSwitchesKeepTheirDefaultsUnlessGiven) {
  ASSERT_EQ(Load("").status, 1);
  EXPECT_TRUE(mLoader->HasSonvistaParams());
  EXPECT_FALSE(mLoader->AllowsAssignableInternalParams());
  EXPECT_TRUE(mLoader->IsMidiAssignableByDefault());

  ASSERT_EQ(LoadText(Document("", R"(version="1.0.0" sonvista_params="false" )"
                                  R"(allow-assignable-internal-param="1" midi-assignable-by-default="0")"),
                     true, "switches.xml")
                .status,
            1);
  EXPECT_FALSE(mLoader->HasSonvistaParams());
  EXPECT_TRUE(mLoader->AllowsAssignableInternalParams());
  EXPECT_FALSE(mLoader->IsMidiAssignableByDefault());
}

TEST_F(DescriptionTest, EmptyPathFailsWithoutReading) {
  ContentLoader loader(NextInstrument(), true, {});
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  EXPECT_EQ(loader.Load("", "host"), 2);
  log.Finish();
  EXPECT_TRUE(log.Capture().Contains("[XML] File not initialized, unlock and exit."));
  EXPECT_TRUE(InstrumentParamDescArray::GetInstance()->Contains(loader.GetInstrumentId()));
}

TEST_F(DescriptionTest, OnlyTheFirstLoaderOfAPathReadsIt) {
  const std::string path = mTemp.Write("shared.xml", Document(kProcessorA));
  ContentLoader first(NextInstrument(), true, {});
  ASSERT_EQ(first.Load(path, "host"), 1);
  EXPECT_EQ(first.GetMainProcessorInstance(), "A");

  mTemp.Write("shared.xml", "not xml at all");
  ContentLoader second(NextInstrument(), true, {});
  EXPECT_EQ(second.Load(path, "host"), 1);
  EXPECT_EQ(second.GetMainProcessorInstance(), ""); // never read
  EXPECT_EQ(ProcessorDescriptors::GetInstance()->GetCount(), 1u);

  // A stored failure is handed on the same way.
  const std::string broken = mTemp.Write("broken.xml", "<rootnode/>");
  EXPECT_EQ(ContentLoader(NextInstrument(), true, {}).Load(broken, "host"), 2);
  mTemp.Write("broken.xml", Document(""));
  EXPECT_EQ(ContentLoader(NextInstrument(), true, {}).Load(broken, "host"), 2);
}

TEST_F(DescriptionTest, ConcurrentLoadersOfOnePathReadItOnce) {
  const std::string path = mTemp.Write("concurrent.xml", Document(kProcessorA));
  std::vector<int> results(4, 0);
  {
    std::vector<std::jthread> threads;
    for (int& result : results)
      threads.emplace_back([&path, &result] { result = ContentLoader(NextInstrument(), true, {}).Load(path, "h"); });
  }
  EXPECT_EQ(results, std::vector<int>(4, 1)); // a second read would have failed on the duplicate
  EXPECT_EQ(ProcessorDescriptors::GetInstance()->GetCount(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Processors

TEST_F(DescriptionTest, SingleProcessorIsTheMainOne) {
  const LoadOutcome outcome = Load(kProcessorA);
  ASSERT_EQ(outcome.status, 1) << outcome.error;
  EXPECT_EQ(mLoader->GetMainProcessorInstance(), "A");
  const auto descriptors = ProcessorDescriptors::GetInstance()->GetDescriptors();
  ASSERT_EQ(descriptors.size(), 1u);
  EXPECT_EQ(descriptors[0].mLibraryPath, "x86_64-linux/Lumicore.so");
  EXPECT_EQ(descriptors[0].mProcessorInstanceName, "A");
  EXPECT_EQ(descriptors[0].mProcessorId, 0);
  EXPECT_TRUE(descriptors[0].mIsMain);
  EXPECT_TRUE(outcome.Logged("Processor : id=A, name=x86_64-linux/Lumicore.so"));
}

TEST_F(DescriptionTest, SeveralProcessorsNeedAMarkedMainOne) {
  // Without a main processor the built-in parameters cannot be bound: the read fails there.
  LoadOutcome outcome = Load(std::string(kProcessorA) + kProcessorB);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.error, "No main processor !");
  EXPECT_TRUE(outcome.Logged("ProcessorDescriptors: main processor not found."));
  EXPECT_EQ(mLoader->GetMainProcessorInstance(), "");
  EXPECT_EQ(ProcessorDescriptors::GetInstance()->GetDescriptorByName("B").mProcessorId, 1);

  ProcessorDescriptors::GetInstance()->Reset();
  outcome = LoadText(Document(std::string(kProcessorA) +
                              R"(<processor instance="B" libname="Other" libpath="" libpath64="." is_main="true"/>)"),
                     true, "marked.xml");
  ASSERT_EQ(outcome.status, 1) << outcome.error;
  EXPECT_EQ(mLoader->GetMainProcessorInstance(), "B");
  EXPECT_EQ(ProcessorDescriptors::GetInstance()->GetMainDescriptor().mLibraryPath, "./Other.so");
  EXPECT_FALSE(ProcessorDescriptors::GetInstance()->GetDescriptorByName("A").mIsMain);
}

TEST_F(DescriptionTest, ProcessorFaultsFailTheRead) {
  struct Case {
    std::string processors;
    std::string error;
  };
  const Case cases[] = {
      {std::string(kProcessorA) + kProcessorA, "Duplicate processor name A"},
      {R"(<processor instance="A" libname="L" libpath64="p"/>)", "Attribute (libpath) required not defined"},
      {R"(<processor libname="L" libpath="" libpath64="p"/>)", "Attribute (instance) required not defined"},
      {R"(<processor instance="A" libname="L" libpath="" libpath64="p" is_main="yes"/>)",
       "Invalid argument for attribute is_main in node A: required one of 0, false, 1, true instead of : yes"},
      // The library is code the plug-in will run: its name and folder cannot point anywhere.
      {R"(<processor instance="A" libname="../evil" libpath="" libpath64="p"/>)",
       "Attribute (libname) must be a bare file name, not: ../evil"},
      {R"(<processor instance="A" libname="sub/L" libpath="" libpath64="p"/>)",
       "Attribute (libname) must be a bare file name, not: sub/L"},
      {R"(<processor instance="A" libname=".." libpath="" libpath64="p"/>)",
       "Attribute (libname) must be a bare file name, not: .."},
      {R"(<processor instance="A" libname="" libpath="" libpath64="p"/>)",
       "Attribute (libname) must be a bare file name, not: "},
      {R"(<processor instance="A" libname="L" libpath="" libpath64="/usr/lib"/>)",
       "Attribute (libpath64) must be a relative folder without '..' parts, not: /usr/lib"},
      {R"(<processor instance="A" libname="L" libpath="" libpath64="lib/../../x"/>)",
       "Attribute (libpath64) must be a relative folder without '..' parts, not: lib/../../x"},
      {R"(<processor instance="A" libname="L" libpath="" libpath64=""/>)",
       "Attribute (libpath64) must be a relative folder without '..' parts, not: "},
  };
  for (const Case& c : cases) {
    ProcessorDescriptors::GetInstance()->Reset();
    const LoadOutcome outcome = LoadText(Document(c.processors), true, "case" + std::to_string(&c - cases) + ".xml");
    EXPECT_EQ(outcome.status, 2) << c.error;
    EXPECT_EQ(outcome.error, c.error);
  }
}

TEST_F(DescriptionTest, EmptyInstanceNameIsLoggedAndSkipped) {
  const LoadOutcome outcome = Load(R"(<processor instance="" libname="L" libpath="" libpath64="p" is_main="1"/>)"
                                   R"(<processor instance="A" libname="L" libpath="" libpath64="p" is_main="1"/>)");
  EXPECT_EQ(outcome.status, 1) << outcome.error;
  EXPECT_TRUE(outcome.Logged("empty id or type of descriptor"));
  EXPECT_TRUE(outcome.Logged("processor descriptor could not be added\n[LOG] ## instance_name = "));
  EXPECT_EQ(ProcessorDescriptors::GetInstance()->GetCount(), 1u);
}

TEST_F(DescriptionTest, ProcessorsAreNotReadForAnotherInstrumentsParameters) {
  // The processors come from the plug-in's own read; reading them again would fail on the duplicate.
  ASSERT_EQ(LoadText(Document(kProcessorA), true, "own.xml").status, 1);
  const LoadOutcome other = LoadText(Document(kProcessorA), false, "other.xml");
  ASSERT_EQ(other.status, 1) << other.error;
  EXPECT_EQ(ProcessorDescriptors::GetInstance()->GetCount(), 1u);
  EXPECT_EQ(mLoader->GetMainProcessorInstance(), "A");
}

TEST_F(DescriptionTest, DescriptorStoreLookupsAndDump) {
  ProcessorDescriptors& store = *ProcessorDescriptors::GetInstance();
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  EXPECT_FALSE(store.AddDescriptor("", "A", true));
  EXPECT_TRUE(store.AddDescriptor("p/A.so", "A", false));
  EXPECT_TRUE(store.AddDescriptor("p/B.so", "B", true));
  EXPECT_EQ(store.GetDescriptor(1).mProcessorInstanceName, "B");
  EXPECT_EQ(store.GetDescriptor(2).mProcessorId, -1);
  EXPECT_EQ(store.GetDescriptor(-1).mProcessorId, -1);
  EXPECT_EQ(store.GetDescriptorByName("C").mProcessorInstanceName, "");
  EXPECT_EQ(store.GetMainDescriptor().mProcessorInstanceName, "B");
  EXPECT_EQ(store.ToString(), "ProcessorDescriptor idx0 Type:p/A.so Name:A Id:0\n"
                              "ProcessorDescriptor idx1 Type:p/B.so Name:B Id:1\n");
  log.Finish();
  EXPECT_TRUE(log.Capture().Contains("parameter not found"));
  EXPECT_TRUE(log.Capture().Contains("ProcessorDescriptors: processor not found: C"));
}

// ---------------------------------------------------------------------------------------------
// Included files

std::string ConstantsFile(const std::string& content) {
  return "<rootnode><constants>" + content + "</constants></rootnode>";
}

TEST_F(DescriptionTest, FileIncludedTwiceIsParsedOnce) {
  mTemp.Write("inc.xml", ConstantsFile(R"(<double name="X" value="4" ignore-if-exists="1"/>)"));
  const LoadOutcome outcome =
      Load(R"(<constants><xmlfile filename="inc.xml"/><xmlfile filename="./inc.xml"/></constants>)");
  ASSERT_EQ(outcome.status, 1) << outcome.error;
  EXPECT_EQ(Context().mIncludeParseCount, 1u);
  EXPECT_EQ(Context().mNumericConstants.at("X"), 4.0);
  EXPECT_TRUE(Context().mIncludeCache.empty()); // emptied at the end of the read
}

TEST_F(DescriptionTest, NestedIncludeResolvesAgainstItsOwnFolder) {
  mTemp.Write("b.xml", ConstantsFile(R"(<double name="B" value="1"/>)")); // a decoy beside the document
  mTemp.Write("sub/b.xml", ConstantsFile(R"(<double name="B" value="2"/>)"));
  mTemp.Write("sub/a.xml", ConstantsFile(R"(<xmlfile filename="b.xml"/><double name="A" value="B * 10"/>)"));
  const LoadOutcome outcome =
      Load(R"(<constants><xmlfile filename="sub/a.xml"/><double name="C" value="A"/></constants>)");
  ASSERT_EQ(outcome.status, 1) << outcome.error;
  EXPECT_EQ(Context().mNumericConstants.at("B"), 2.0);
  EXPECT_EQ(Context().mNumericConstants.at("C"), 20.0);
  EXPECT_EQ(Context().mDocumentPath, mTemp / "desc.xml"); // put back after each include
}

TEST_F(DescriptionTest, IncludeFaultsFailTheRead) {
  mTemp.Write("doc/broken.xml", "<rootnode><constants>");
  mTemp.Write("doc/blank.xml", "  \n");
  mTemp.Write("doc/self.xml", ConstantsFile(R"(<xmlfile filename="self.xml"/>)"));
  mTemp.Write("doc/sub/up.xml", ConstantsFile(R"(<xmlfile filename="../up2.xml"/>)"));
  mTemp.Write("doc/up2.xml", ConstantsFile(R"(<xmlfile filename="sub/up.xml"/>)"));
  mTemp.Write("outside.xml", ConstantsFile(""));
  std::filesystem::create_symlink(mTemp / "outside.xml", mTemp / "doc/link.xml");
  const std::string folder = mTemp / "doc";
  // Paths after normalisation (the temporary folder itself might sit behind a link).
  const std::string canonical = std::filesystem::weakly_canonical(folder).string();
  struct Case {
    std::string include;
    std::string error;
  };
  const Case cases[] = {
      {R"(<xmlfile filename="missing.xml"/>)", "xml file '" + folder + "/missing.xml' not found."},
      {R"(<xmlfile filename="sub/missing.xml"/>)", "xml file '" + folder + "/sub/missing.xml' not found."},
      {R"(<xmlfile/>)", "Attribute (filename) required not defined"},
      {R"(<xmlfile filename="broken.xml"/>)", "Failed to parse xml file '" + canonical + "/broken.xml'"},
      {R"(<xmlfile filename="./sub/../broken.xml"/>)", "Failed to parse xml file '" + canonical + "/broken.xml'"},
      {R"(<xmlfile filename="blank.xml"/>)", "xml file '" + canonical + "/blank.xml' has no root node."},
      {R"(<xmlfile filename="self.xml"/>)", "xml file '" + canonical + "/self.xml' includes itself."},
      {R"(<xmlfile filename="sub/up.xml"/>)", "xml file '" + canonical + "/sub/up.xml' includes itself."},
      {R"(<xmlfile filename="$SELF"/>)", "xml file '" + canonical + "/$SELF' includes itself."},
      // Includes stay inside the document's folder, whichever way they are written.
      {R"(<xmlfile filename="../outside.xml"/>)",
       "xml file '" + folder + "/../outside.xml' is outside the folder of the processor description."},
      {R"(<xmlfile filename="/etc/hostname"/>)",
       "xml file '/etc/hostname' is outside the folder of the processor description."},
      {R"(<xmlfile filename="link.xml"/>)",
       "xml file '" + folder + "/link.xml' is outside the folder of the processor description."},
  };
  for (const Case& c : cases) {
    // Each case needs a path of its own: MultiThreadLoader keeps the first result per path.
    const std::string name = "main" + std::to_string(&c - cases) + ".xml";
    const std::string include = std::regex_replace(c.include, std::regex("\\$SELF"), name);
    const LoadOutcome outcome = LoadText(Document("<constants>" + include + "</constants>"), true, "doc/" + name);
    EXPECT_EQ(outcome.status, 2) << include;
    EXPECT_EQ(outcome.error, std::regex_replace(c.error, std::regex("\\$SELF"), name));
  }
}

} // namespace
} // namespace Norvane::WrapperLib::DescriptionTests
