#include "jucenorvanelib/src/Midi/MidiAssignmentLookup.h"

#include "jucenorvanelib/src/Midi/MidiAssignmentConfig.h"

#include <cstring>

namespace Norvane::JuceNorvaneLib {
namespace {

enum HeaderBits : uint32_t {
  kCurrentNamed = 1u << 0,
  kFallbackNamed = 1u << 1,
  kFallbackReadOnly = 1u << 2,
  kFallbackGeneric = 1u << 3,
};

enum EntryBits : uint64_t {
  kPresent = 1ull << 56,
  kRelative = 1ull << 57,
  kIgnore = 1ull << 58,
  kOnlyIfChanged = 1ull << 59,
};

uint64_t PackCC(const MidiCCAssignment& assignment) {
  MidiAssignmentLookup::Entry entry;
  entry.mPresent = true;
  entry.mParamId = assignment.mParamId;
  entry.mMin = assignment.mMin;
  entry.mMax = assignment.mMax;
  entry.mTakeoverMode = assignment.mTakeoverMode;
  entry.mRelative = assignment.mRelative != 0;
  entry.mIgnore = assignment.mIgnore;
  entry.mOnlyIfChanged = assignment.mOnlyIfChanged;
  return entry.Pack();
}

void CopyEntries(const MidiAssignmentConfig& config,
                 std::array<std::atomic<uint64_t>, kNbAssignableControllers>& table) {
  for (auto& slot : table)
    slot.store(0, std::memory_order_release);
  // Entries read with a missing or out-of-range channel sit under keys no incoming controller has.
  for (const auto& [key, assignment] : config.mCCAssignments)
    if (key < static_cast<uint32_t>(kNbAssignableControllers))
      table[key].store(PackCC(assignment), std::memory_order_release);
}

} // namespace

uint64_t MidiAssignmentLookup::Entry::Pack() const {
  uint64_t bits = static_cast<uint32_t>(mParamId);
  bits |= static_cast<uint64_t>(mMin) << 32;
  bits |= static_cast<uint64_t>(mMax) << 40;
  bits |= static_cast<uint64_t>(static_cast<uint8_t>(mTakeoverMode)) << 48;
  if (mPresent)
    bits |= kPresent;
  if (mRelative)
    bits |= kRelative;
  if (mIgnore)
    bits |= kIgnore;
  if (mOnlyIfChanged)
    bits |= kOnlyIfChanged;
  return bits;
}

MidiAssignmentLookup::Entry MidiAssignmentLookup::Entry::Unpack(uint64_t bits) {
  Entry entry;
  entry.mPresent = (bits & kPresent) != 0;
  if (!entry.mPresent)
    return entry;
  entry.mParamId = static_cast<int32_t>(static_cast<uint32_t>(bits & 0xFFFFFFFFu));
  entry.mMin = static_cast<uint8_t>(bits >> 32);
  entry.mMax = static_cast<uint8_t>(bits >> 40);
  entry.mTakeoverMode = static_cast<int8_t>(static_cast<uint8_t>(bits >> 48));
  entry.mRelative = (bits & kRelative) != 0;
  entry.mIgnore = (bits & kIgnore) != 0;
  entry.mOnlyIfChanged = (bits & kOnlyIfChanged) != 0;
  return entry;
}

MidiAssignmentInfo MidiAssignmentLookup::Entry::ToInfo() const {
  MidiAssignmentInfo info;
  if (!mPresent)
    return info;
  info.mParamId = mParamId;
  info.mAssigned = true;
  info.mMin = mMin / 127.0f;
  info.mMax = mMax / 127.0f;
  info.mTakeoverMode = mTakeoverMode;
  info.mRelative = mRelative;
  info.mIgnore = mIgnore;
  info.mOnlyIfChanged = mOnlyIfChanged;
  return info;
}

MidiAssignmentLookup::MidiAssignmentLookup() = default;

void MidiAssignmentLookup::Publish(const MidiAssignmentConfig& current, const MidiAssignmentConfig& fallback) {
  std::lock_guard<std::mutex> lock(mPublishMutex);
  const int next = 1 - mPublished.load(std::memory_order_relaxed);
  Table& table = mTables[static_cast<std::size_t>(next)];

  const uint32_t sequence = table.mSequence.load(std::memory_order_relaxed);
  // Sequence lock without fences (which ThreadSanitizer cannot follow): every entry is stored with
  // release and loaded with acquire, so a reader that sees any new entry also sees the odd sequence.
  table.mSequence.store(sequence + 1, std::memory_order_relaxed);

  uint32_t header = 0;
  if (current.mName[0] != '\0')
    header |= kCurrentNamed;
  if (fallback.mName[0] != '\0')
    header |= kFallbackNamed;
  if (fallback.mReadOnly)
    header |= kFallbackReadOnly;
  if (std::strcmp(fallback.mName, "Default") == 0 || std::strcmp(fallback.mName, "Generic 9 Knobs + 9 Faders") == 0)
    header |= kFallbackGeneric;
  table.mHeader.store(header, std::memory_order_release);
  CopyEntries(current, table.mCurrent);
  CopyEntries(fallback, table.mFallback);

  table.mSequence.store(sequence + 2, std::memory_order_release);
  mPublished.store(next, std::memory_order_release);
}

MidiAssignmentLookup::View MidiAssignmentLookup::Read(int index) const {
  const auto slot = static_cast<std::size_t>(index);
  for (;;) {
    const Table& table = mTables[static_cast<std::size_t>(mPublished.load(std::memory_order_acquire))];
    const uint32_t before = table.mSequence.load(std::memory_order_acquire);
    if (before & 1u)
      continue; // being rewritten: a newer table has been published meanwhile
    const uint32_t header = table.mHeader.load(std::memory_order_acquire);
    const uint64_t current = table.mCurrent[slot].load(std::memory_order_acquire);
    const uint64_t fallback = table.mFallback[slot].load(std::memory_order_acquire);
    if (table.mSequence.load(std::memory_order_relaxed) != before)
      continue;

    View view;
    view.mHeader.mCurrentNamed = (header & kCurrentNamed) != 0;
    view.mHeader.mFallbackNamed = (header & kFallbackNamed) != 0;
    view.mHeader.mFallbackReadOnly = (header & kFallbackReadOnly) != 0;
    view.mHeader.mFallbackGeneric = (header & kFallbackGeneric) != 0;
    view.mCurrent = Entry::Unpack(current);
    view.mFallback = Entry::Unpack(fallback);
    return view;
  }
}

} // namespace Norvane::JuceNorvaneLib
