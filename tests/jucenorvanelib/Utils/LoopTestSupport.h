#pragma once

#include "basictools/CException.h"
#include "basictools/xml/XMLDocumentHolder.h"
#include "basictools/xml/xml_tools.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib::Test {

// The message of the CException the function throws ("" and a failure when it throws none).
template <class Function> std::string ErrorOf(Function&& function) {
  try {
    function();
  } catch (const CException& error) {
    return error.what();
  }
  ADD_FAILURE() << "no CException";
  return {};
}

// what() is the message followed by "(file:line)": the message is exact when this holds.
inline bool HasMessage(const std::string& what, const std::string& message) {
  return what.rfind(message + "(", 0) == 0;
}

// A parsed snippet whose root is its single top-level element.
inline std::unique_ptr<XMLDocumentHolder> ParseXml(const std::string& text) {
  return xml_tools::ParseString(text, false);
}

} // namespace Norvane::JuceNorvaneLib::Test
