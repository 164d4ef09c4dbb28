#include "engine/TuningClient.h"

#include "platform/mts/MtsLibrary.h"

#include <cmath>

namespace Norvane::engine {

namespace {

constexpr double kSemitonesPerLn = 17.312340490667562; // 12 / ln 2

bool IsValidChannel(int channel) { return channel >= 0 && channel < TuningClient::kChannels; }

} // namespace

TuningClient::TuningClient() : TuningClient(Platform::Mts::Global()) {}

TuningClient::TuningClient(const Platform::Mts::Binding& binding) : mBinding(binding) {
  for (int n = 0; n < kNotes; ++n) {
    mReference[n] = 440.0 * std::exp2((n - 69) / 12.0);
    mInverseReference[n] = 1.0 / mReference[n];
    mLocal[n].mFrequency = mMaster[n].mFrequency = mReference[n];
    for (auto& channel : mChannel)
      channel[n].mFrequency = mReference[n];
  }
  if (mBinding.mRegisterClient)
    mBinding.mRegisterClient();
}

TuningClient::~TuningClient() {
  if (mBinding.mDeregisterClient)
    mBinding.mDeregisterClient();
}

bool TuningClient::HasMaster() const { return mBinding.mHasMaster != nullptr && mBinding.mHasMaster(); }

bool TuningClient::IsNoteFiltered(uint8_t note, int channel) {
  mFilterQueried = true;
  mChannelValid = IsValidChannel(channel);
  if (!mRetuningQueried)
    mChannelFilteringPossible = mChannelValid;
  if (note >= kNotes || mBinding.mTuningTable == nullptr || !HasMaster())
    return false;
  const char noteByte = static_cast<char>(note);
  const char channelByte = static_cast<char>(channel);
  if (mChannelValid && mChannelFilteringPossible && mBinding.mUseMultiChannelTuning &&
      mBinding.mUseMultiChannelTuning(channelByte))
    return mBinding.mShouldFilterNoteMultiChannel && mBinding.mShouldFilterNoteMultiChannel(noteByte, channelByte);
  return mBinding.mShouldFilterNote && mBinding.mShouldFilterNote(noteByte, channelByte);
}

double TuningClient::GetRetuning(uint8_t note, int channel) {
  const int n = note & 0x7F;
  mRetuningQueried = true;
  mChannelValid = IsValidChannel(channel);
  if (mBinding.mTuningTable != nullptr && HasMaster()) {
    if (mChannelValid && (!mFilterQueried || mChannelFilteringPossible) && mBinding.mUseMultiChannelTuning &&
        mBinding.mUseMultiChannelTuning(static_cast<char>(channel)) && mBinding.mChannelTables[channel] != nullptr)
      return Retune(mChannel[channel][n], mBinding.mChannelTables[channel][n], n);
    return Retune(mMaster[n], mBinding.mTuningTable[n], n);
  }
  return 0.0;
}

double TuningClient::Retune(Retuning& record, double frequency, int note) const {
  // A master table holding 0, a negative, infinite or NaN frequency would give -inf or NaN
  // semitones, which nothing downstream can clamp away: treat it as no retuning.
  if (!(frequency > 0.0) || !std::isfinite(frequency))
    return 0.0;
  if (frequency == record.mFrequency) {
    if (record.mFlags & Retuning::kSemitonesValid)
      return record.mSemitones;
    if (record.mFlags & Retuning::kRatioValid) {
      record.mSemitones = std::log(record.mRatio) * kSemitonesPerLn;
      record.mFlags |= Retuning::kSemitonesValid;
      return record.mSemitones;
    }
  }
  record.mFrequency = frequency;
  record.mRatio = frequency * mInverseReference[note];
  record.mSemitones = std::log(record.mRatio) * kSemitonesPerLn;
  record.mFlags = Retuning::kRatioValid | Retuning::kSemitonesValid;
  return record.mSemitones;
}

} // namespace Norvane::engine
