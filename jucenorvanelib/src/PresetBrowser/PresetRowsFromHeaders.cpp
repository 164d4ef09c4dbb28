// Preset_Id rows written from preset headers: by the folder scan (with a key cache) and after a
// save (registering missing names on the way).

#include "basictools/Log.h"
#include "jucenorvanelib/src/PresetBrowser/PathToUtf8.h"
#include "jucenorvanelib/src/PresetBrowser/PresetBrowserController.h"
#include "jucenorvanelib/src/PresetBrowser/PresetFileStamp.h"

#include <optional>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr const char* kCategory = "database";

uint64_t SettleTime(uint64_t time, const std::string& path) {
  if (time != 0)
    return time;
  if (const auto stamp = ReadFileStamp(path))
    return *stamp;
  return NowInSeconds();
}

struct CachedKeys {
  int mBank = 0;
  int mDesigner = 0;
  int mArtist = 0;
  int mType = 0;
  int mSubtype = 0;
};

// A name the cache does not hold gives 0 and stays in the cache as 0.
CachedKeys LookUpKeys(const PresetDataId& header, ReferenceKeyCache& cache) {
  CachedKeys keys;
  keys.mBank = cache.mPacks[{header.mPack, header.mFactory}];
  keys.mDesigner = cache.mSoundDesigners[header.mAuthor];
  keys.mArtist = cache.mArtists[header.mArtist];
  keys.mType = cache.mTypes[header.mType];
  keys.mSubtype = cache.mSubtypes[{header.mSubtype, keys.mType}];
  return keys;
}

} // namespace

int PresetBrowserController::addPresetFromFile(const PresetDataId& header, const std::string& path,
                                               ReferenceKeyCache& cache, uint64_t time, bool useTransaction,
                                               bool hidden) {
  std::optional<ScopedTransaction> transaction;
  try {
    if (useTransaction && !mDatabaseBusy.load())
      transaction.emplace(mModel.GetDatabase());
    const uint64_t stamp = SettleTime(time, path);
    const CachedKeys keys = LookUpKeys(header, cache);
    const int legacyType = cache.mLegacyTypes[header.mLegacyType];
    const auto instrument = static_cast<uint32_t>(header.mInstrument);
    const int variation = mModel.GetVariationKey(header.mVariationIndex, instrument, false);
    const int part1Variation = mModel.GetVariationKey(header.mInstrumentPart1VariationIdx,
                                                      static_cast<uint32_t>(header.mInstrumentPart1), false);
    const int part2Variation = mModel.GetVariationKey(header.mInstrumentPart2VariationIdx,
                                                      static_cast<uint32_t>(header.mInstrumentPart2), false);
    const int key = mModel.InsertPresetRow(
        header, legacyType, keys.mType, keys.mSubtype, header.mInstrument, keys.mDesigner, keys.mBank, variation, path,
        header.mComment, stamp, std::to_string(header.mMode), header.mFavorite, header.mMetadata, keys.mArtist, hidden,
        header.mInstrumentPart1, header.mInstrumentPart2, part1Variation, part2Variation, header.mInstrumentVersion,
        header.mInstVersionPart1, header.mInstVersionPart2);
    // A failed insert leaves no row to link to; linking to key 0 would attach the
    // characteristics to nothing and report success.
    if (key <= 0)
      throw std::runtime_error("the preset row was not inserted");
    mModel.LinkPresetToCharacteristics(header.mCharacteristics, std::to_string(key), cache.mCharacteristics);
    if (transaction)
      transaction->Commit();
    return key;
  } catch (...) {
    CLog::Log(kCategory, LogError, "Error on addPresetFromFile ", header.ToDebugString());
    return -1;
  }
}

void PresetBrowserController::updatePresetFromFile(const PresetDataId& header, const std::string& key,
                                                   ReferenceKeyCache& cache, uint64_t time, bool hidden) {
  try {
    const CachedKeys keys = LookUpKeys(header, cache);
    const int variation =
        mModel.GetVariationKey(header.mVariationIndex, static_cast<uint32_t>(header.mInstrument), false);
    const int part1Variation = mModel.GetVariationKey(header.mInstrumentPart1VariationIdx,
                                                      static_cast<uint32_t>(header.mInstrumentPart1), false);
    const int part2Variation = mModel.GetVariationKey(header.mInstrumentPart2VariationIdx,
                                                      static_cast<uint32_t>(header.mInstrumentPart2), false);
    mModel.UpdatePresetRow(key, std::to_string(keys.mDesigner), header.mFavorite, header.mComment, time,
                           std::to_string(header.mMode), std::to_string(keys.mType), std::to_string(keys.mSubtype),
                           std::to_string(keys.mBank), std::to_string(keys.mArtist), std::to_string(variation), "", "",
                           true, true, hidden, header.mInstrument, header.mInstrumentVersion, header.mInstrumentPart1,
                           header.mInstrumentPart2, part1Variation, part2Variation, header.mInstVersionPart1,
                           header.mInstVersionPart2, header.mMetadata, true);
    mModel.LinkPresetToCharacteristics(header.mCharacteristics, key, cache.mCharacteristics);
  } catch (...) {
    CLog::Log(kCategory, LogError, "Error on updatePresetFromFile ", header.ToDebugString());
  }
}

int PresetBrowserController::AddPresetFromHeader(const PresetDataId& header, const std::string& path, uint64_t time,
                                                 bool useTransaction) {
  std::optional<ScopedTransaction> transaction;
  if (useTransaction && !mDatabaseBusy.load())
    transaction.emplace(mModel.GetDatabase());
  const uint64_t stamp = SettleTime(time, path);
  // Rows are looked up by the stored form of the path, which the scan compares as well.
  const int key = mModel.AddOrUpdatePreset(header, PathToUtf8(path, true), stamp);
  mModel.LinkPresetToCharacteristics(header.mCharacteristics, std::to_string(key), mModel.GetCharacteristicKeys());
  if (transaction)
    transaction->Commit();
  return key;
}

} // namespace Norvane::JuceNorvaneLib
