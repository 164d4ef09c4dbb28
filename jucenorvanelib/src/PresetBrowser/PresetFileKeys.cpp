#include "jucenorvanelib/src/PresetBrowser/PresetFileKeys.h"

#include <atomic>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr PresetValidatorLists kProductLists{};
std::atomic<const PresetValidatorLists*> gLists{&kProductLists};

const PresetNameSet& EmptySet() {
  static const PresetNameSet empty;
  return empty;
}

const PresetNameSet& OrEmpty(const PresetNameSet* set) { return set != nullptr ? *set : EmptySet(); }

} // namespace

const PresetNameSet& AllowedSoundDesigners() {
  return OrEmpty(gLists.load(std::memory_order_acquire)->mAllowedSoundDesigners);
}

const PresetNameSet& AllowedTributeArtists() {
  return OrEmpty(gLists.load(std::memory_order_acquire)->mAllowedTributeArtists);
}

const PresetNameSet& ExtraAcceptedPacks(uint32_t instrumentIndex) {
  const auto* packs = gLists.load(std::memory_order_acquire)->mExtraAcceptedPacks;
  if (packs == nullptr)
    return EmptySet();
  const auto found = packs->find(instrumentIndex);
  return found == packs->end() ? EmptySet() : found->second;
}

ScopedPresetValidatorLists::ScopedPresetValidatorLists(const PresetValidatorLists& lists)
    : mLists(lists), mPrevious(gLists.exchange(&mLists, std::memory_order_acq_rel)) {}

ScopedPresetValidatorLists::~ScopedPresetValidatorLists() { gLists.store(mPrevious, std::memory_order_release); }

} // namespace Norvane::JuceNorvaneLib
