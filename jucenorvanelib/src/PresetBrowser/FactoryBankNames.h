#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Bank names that count as factory banks: browsable, but never deleted, renamed or exported.
// Constant-initialised, so any static initialiser or thread may read them. Names compare exactly.
inline constexpr std::string_view FactoryBankName = "Factory";
inline constexpr std::string_view VintageFactoryBankName = "Vintage Factory";

inline constexpr std::array<std::string_view, 2> InstrumentFactoryBanks = {FactoryBankName, VintageFactoryBankName};
inline constexpr std::array<std::string_view, 4> EffectFactoryBanks = {FactoryBankName, "Mono", "Stereo",
                                                                       "MonoToStereo"};

// The maker's product data behind the instrument-renamed mark: some instruments keep a factory
// bank list of their own, and a few instruments changed their names (old name -> new name). The
// product ships both empty, so no preset gets the mark; tests fill them.
struct FactoryBankTables {
  const std::map<uint32_t, std::vector<std::string_view>>* mOwnFactoryBanks = nullptr;
  const std::map<std::string, std::string>* mRenamedInstruments = nullptr;
};
const FactoryBankTables& GetFactoryBankTables();

// Makes the lookups below read other tables for its lifetime (tests). The tables must outlive the
// object; overrides nest and end in reverse order.
class ScopedFactoryBankTables {
public:
  explicit ScopedFactoryBankTables(const FactoryBankTables& tables);
  ~ScopedFactoryBankTables();
  ScopedFactoryBankTables(const ScopedFactoryBankTables&) = delete;
  ScopedFactoryBankTables& operator=(const ScopedFactoryBankTables&) = delete;

private:
  FactoryBankTables mTables;
  const FactoryBankTables* mPrevious;
};

// The factory banks of an instrument: its own list when it has one, EffectFactoryBanks for an
// effect entry of the catalogue, InstrumentFactoryBanks for every other index (this product's
// included). The span stays valid while the tables it came from do.
std::span<const std::string_view> GetFactoryBanks(uint32_t instrumentIndex);
bool IsFactoryBank(uint32_t instrumentIndex, std::string_view bankName);

// The instrument's new name when it was renamed, else empty.
std::string GetRenamedInstrumentName(std::string_view oldName);

} // namespace Norvane::JuceNorvaneLib
