#pragma once

#include "basictools/CException.h"
#include "jucenorvanelib/src/Utils/BasicShared.h"

#include <map>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::Test {

using DeclarativeUI::Signals;
using DeclarativeUI::Slots;

// A builder's shared object over a registry of named stand-ins. The pointers it hands out are
// identities only: nothing here dereferences a Signals or Slots.
class FakeShared : public BasicShared {
public:
  Signals* Register(const std::string& name) {
    mTokens.push_back(std::make_unique<char>());
    mRegistry[name] = mTokens.back().get();
    return AsSignals(name);
  }
  Signals* AsSignals(const std::string& name) const { return reinterpret_cast<Signals*>(mRegistry.at(name)); }
  Slots* AsSlots(const std::string& name) const { return reinterpret_cast<Slots*>(mRegistry.at(name)); }

  Signals* GetSignals(const std::string& name) override {
    mRequests.push_back("signals:" + name);
    return reinterpret_cast<Signals*>(Find(name));
  }
  Slots* GetSlots(const std::string& name) override {
    mRequests.push_back("slots:" + name);
    return reinterpret_cast<Slots*>(Find(name));
  }
  // A builder-specific extension, which the base-mode readers must not apply.
  std::string ExpandValueText(std::string_view text) const override {
    return BasicShared::ExpandValueText(text) + mExtension;
  }

  std::vector<std::string> mRequests;
  std::string mExtension = "+extended"; // what the extension appends

private:
  char* Find(const std::string& name) const {
    auto found = mRegistry.find(name);
    if (found == mRegistry.end())
      NV_THROW("'" + name + "' not found in components and actions.");
    return found->second;
  }

  std::map<std::string, char*> mRegistry;
  std::vector<std::unique_ptr<char>> mTokens;
};

} // namespace Norvane::JuceNorvaneLib::Test
