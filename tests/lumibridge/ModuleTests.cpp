#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace Norvane::Test {
namespace {

std::string RunCommand(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      output.append(buffer, read);
    pclose(pipe);
  }
  return output;
}

TEST(LumibridgeModule, ExportsOnlyTheEntryPointsOfItsBinaryInterface) {
  const std::string symbols = RunCommand(std::string("nm -D --defined-only '") + LUMIBRIDGE_MODULE + "'");
  std::set<std::string> exported;
  std::istringstream lines(symbols);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    if (!name.empty())
      exported.insert(name);
  }
  EXPECT_EQ(exported, (std::set<std::string>{"ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory",
                                             "ACFCanUnloadNow", "ACFStartup", "ACFShutdown", "ACFGetSDKVersion"}))
      << symbols;
}

TEST(LumibridgeModule, NeedsNeitherJuceNorThePlugInNorTheDspLibrary) {
  const std::string needed = RunCommand(std::string("readelf -d '") + LUMIBRIDGE_MODULE + "'");
  ASSERT_NE(needed.find("NEEDED"), std::string::npos) << needed;
  for (const char* name : {"juce", "Lumiplug", "Lumicore"})
    EXPECT_EQ(needed.find(name), std::string::npos) << name;
  // JUCE linked statically would show in the module's own symbol table.
  const std::string all = RunCommand(std::string("nm -C '") + LUMIBRIDGE_MODULE + "' | grep -c 'juce::'");
  EXPECT_EQ(std::stoi(all.empty() ? "0" : all), 0);
}

} // namespace
} // namespace Norvane::Test
