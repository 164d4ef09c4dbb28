#include "jucenorvanelib/src/PresetBrowser/FactoryBankNames.h"

#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"

#include <algorithm>
#include <atomic>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr FactoryBankTables kProductTables{};
std::atomic<const FactoryBankTables*> gTables{&kProductTables};

} // namespace

const FactoryBankTables& GetFactoryBankTables() { return *gTables.load(std::memory_order_acquire); }

ScopedFactoryBankTables::ScopedFactoryBankTables(const FactoryBankTables& tables)
    : mTables(tables), mPrevious(gTables.exchange(&mTables, std::memory_order_acq_rel)) {}

ScopedFactoryBankTables::~ScopedFactoryBankTables() { gTables.store(mPrevious, std::memory_order_release); }

std::span<const std::string_view> GetFactoryBanks(uint32_t instrumentIndex) {
  if (const auto* own = GetFactoryBankTables().mOwnFactoryBanks; own != nullptr)
    if (const auto found = own->find(instrumentIndex); found != own->end())
      return found->second;
  if (IsEffectInstrument(instrumentIndex))
    return EffectFactoryBanks;
  return InstrumentFactoryBanks;
}

bool IsFactoryBank(uint32_t instrumentIndex, std::string_view bankName) {
  const auto banks = GetFactoryBanks(instrumentIndex);
  return std::find(banks.begin(), banks.end(), bankName) != banks.end();
}

std::string GetRenamedInstrumentName(std::string_view oldName) {
  const auto* renamed = GetFactoryBankTables().mRenamedInstruments;
  if (renamed == nullptr)
    return {};
  const auto found = renamed->find(std::string(oldName));
  return found == renamed->end() ? std::string() : found->second;
}

} // namespace Norvane::JuceNorvaneLib
