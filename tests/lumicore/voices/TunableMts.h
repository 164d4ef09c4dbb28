#pragma once

// The steerable fake microtuning library, bound once per test process from its build folder.
// Each accessor resets the master to equal temperament, present, nothing filtered.

#include "platform/mts/MtsLibrary.h"

namespace Norvane::Test {

class TunableMts {
public:
  // Reset to twelve-tone equal temperament with a master present.
  static TunableMts& Fresh();

  const Platform::Mts::Binding& Binding() const { return mBinding; }
  void SetHasMaster(bool present) const { mSetHasMaster(present); }
  void SetFrequency(int note, double hz) const { mSetFrequency(note, hz); }
  void SetChannelFrequency(int channel, int note, double hz) const { mSetChannelFrequency(channel, note, hz); }
  void SetMultiChannel(int channel, bool on) const { mSetMultiChannel(channel, on); }
  void SetFiltered(int note, bool filtered) const { mSetFiltered(note, filtered); }
  void SetChannelFiltered(int channel, int note, bool filtered) const { mSetChannelFiltered(channel, note, filtered); }
  int RegisteredClients() const { return mRegisteredClients(); }
  // Multi-channel questions asked about a channel outside 0 to 15.
  int OutOfRangeChannelQueries() const { return mOutOfRangeChannelQueries(); }

private:
  TunableMts();

  Platform::Mts::Binding mBinding;
  void (*mReset)() = nullptr;
  void (*mSetHasMaster)(bool) = nullptr;
  void (*mSetFrequency)(int, double) = nullptr;
  void (*mSetChannelFrequency)(int, int, double) = nullptr;
  void (*mSetMultiChannel)(int, bool) = nullptr;
  void (*mSetFiltered)(int, bool) = nullptr;
  void (*mSetChannelFiltered)(int, int, bool) = nullptr;
  int (*mRegisteredClients)() = nullptr;
  int (*mOutOfRangeChannelQueries)() = nullptr;
};

} // namespace Norvane::Test
