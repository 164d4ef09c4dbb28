#pragma once

#include "basictools/xml/XMLDocumentHolder.h"
#include "basictools/xml/xml_tools.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "wrapperlib/src/NorvaneProcessor/ContentLoader.h"
#include "wrapperlib/src/NorvaneProcessor/ProcessorDescriptors.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"
#include "wrapperlib/src/Params/ItemList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace Norvane::WrapperLib::DescriptionTests {

inline constexpr const char* kLogConf = "LogInRelease 1\nLogOutputColors 0\ndescription debug\ngui debug\n";

// The descriptor sets are process-wide: every load gets an instrument number of its own.
inline int32_t NextInstrument() {
  static std::atomic<int32_t> next{7000};
  return next++;
}

// A main processor of its own for each document, so that several loads in one test never
// declare the same instance twice in the process-wide store.
inline std::string DefaultProcessor() {
  static std::atomic<int> next{0};
  return R"(<processor instance="Main)" + std::to_string(next++) +
         R"(" libname="Lumicore" libpath="unused" libpath64="x86_64-linux"/>)";
}

// The whole file as given.
inline std::string RawDocument(const std::string& body, const std::string& rootAttributes = R"(version="1.0.0")") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode " + rootAttributes + ">\n" + body + "\n</rootnode>\n";
}

// A complete description around the body: a body without any processor gets a main processor,
// one without parameter containers gets empty "vst" and "internal" ones.
inline std::string Document(const std::string& body, const std::string& rootAttributes = R"(version="1.0.0")") {
  std::string content = body;
  if (body.find("<processor") == std::string::npos)
    content = DefaultProcessor() + "\n" + content;
  if (body.find("<vst") == std::string::npos && body.find("<internal") == std::string::npos)
    content += "\n<vst/><internal/>";
  return RawDocument(content, rootAttributes);
}

// What one load did: its status, the message of the read's error line (without the source
// place a CException appends), and every log line.
struct LoadOutcome {
  int status = 0;
  std::string error;
  std::vector<std::string> lines;

  bool Logged(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }
};

class DescriptionTest : public ::Norvane::Test::TempDirTest {
protected:
  void SetUp() override { ProcessorDescriptors::GetInstance()->Reset(); }
  void TearDown() override { ProcessorDescriptors::GetInstance()->Reset(); }

  // Writes the text (a whole file) as `name` in the test's folder and loads it with a new loader.
  LoadOutcome LoadText(const std::string& text, bool readProcessors = true, const std::string& name = "desc.xml") {
    return LoadPath(mTemp.Write(name, text), readProcessors);
  }
  LoadOutcome Load(const std::string& body, const std::string& rootAttributes = R"(version="1.0.0")") {
    return LoadText(Document(body, rootAttributes));
  }

  virtual std::unique_ptr<ContentLoader> MakeLoader(int32_t instrument, bool readProcessors) {
    return std::make_unique<ContentLoader>(instrument, readProcessors, std::vector<std::string>{});
  }

  LoadOutcome LoadPath(const std::string& path, bool readProcessors = true) {
    mInstrument = NextInstrument();
    mLoader = MakeLoader(mInstrument, readProcessors);
    LoadOutcome outcome;
    {
      ::Norvane::Test::ScopedConsoleLog log(kLogConf);
      outcome.status = mLoader->Load(path, "host");
      log.Finish();
      outcome.lines = log.Capture().Lines();
    }
    const std::string prefix = "[XML] Error on parse file " + path + " : ";
    static const std::regex kSourcePlace(R"(\([^()]*:[0-9]+\)$)");
    for (const std::string& line : outcome.lines)
      if (const std::size_t at = line.find(prefix); at != std::string::npos) {
        std::string message = line.substr(at + prefix.size());
        message.pop_back(); // the line break that ends every log line
        outcome.error = std::regex_replace(message, kSourcePlace, "");
      }
    return outcome;
  }

  InstrumentParamDesc& Set() const { return InstrumentParamDescArray::GetInstance()->At(mInstrument); }
  ParsingContext& Context() const { return mLoader->GetParsingContext(); }
  // A list of the last read by its registry name (named lists and range keys).
  const ItemList* List(const std::string& name) const {
    const auto found = Context().mItemLists.find(name);
    return found == Context().mItemLists.end() ? nullptr : found->second;
  }

  int32_t mInstrument = 0;
  std::unique_ptr<ContentLoader> mLoader;
};

// A parsed XML snippet, for calling the section readers directly.
struct Snippet {
  explicit Snippet(const std::string& text) : mHolder(xml_tools::ParseString(text, false)) {}
  XmlNode* Root() const { return mHolder->GetRoot(); }
  std::unique_ptr<XMLDocumentHolder> mHolder;
};

} // namespace Norvane::WrapperLib::DescriptionTests
