#pragma once

#include <map>
#include <string>
#include <utility>

namespace Norvane::JuceNorvaneLib {

// Name-to-key snapshots of the reference tables, so that a population resolves its names without
// a query per preset. The caller owns it and drops it.
struct ReferenceKeyCache {
  std::map<std::pair<std::string, bool>, int> mPacks; // (name, factory)
  std::map<std::string, int> mSoundDesigners;
  std::map<std::string, int> mArtists;
  std::map<std::string, int> mTypes;                                   // Types_V2
  std::map<std::string, int> mLegacyTypes;                             // Types
  std::map<std::pair<std::string, int>, int> mSubtypes;                // (name, type key)
  std::map<std::pair<std::string, std::string>, int> mCharacteristics; // (name, type name)
};

} // namespace Norvane::JuceNorvaneLib
