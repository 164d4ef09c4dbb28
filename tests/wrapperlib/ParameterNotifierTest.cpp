#include "wrapperlib/src/Params/ParameterNotifier.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "wrapperlib/src/Params/BaseParameter.h"
#include "wrapperlib/src/Params/IParamListener.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace Norvane::WrapperLib {
namespace {

constexpr const char* kLogConf = "LogInRelease 1\nDebugAllFlag 1\n";

struct Heard {
  ParamId id;
  bool isFloat;
  float value;
  int source;
};

class RecordingListener : public IParamListener {
public:
  void ParamChangedNotification(ParamId id, const ParamValue& value, int source) override {
    mHeard.push_back({id, value.IsFloat(), value.IsFloat() ? value.GetFloat() : 0.f, source});
    if (mOnNotification)
      mOnNotification();
  }
  std::vector<Heard> mHeard;
  std::function<void()> mOnNotification;
};

ParamValue Float(float value) {
  ParamValue result;
  result.SetFloat(value);
  return result;
}

class ParameterNotifierTest : public ::testing::Test {
protected:
  static constexpr ParamId kId = 5;
  ParameterNotifier mNotifier;
  InternalParam mParam{kId, "Gain", false, EmptyItemList, "dB", 0.f, mNotifier};
};

TEST_F(ParameterNotifierTest, SetValueNotifiesByMode) {
  RecordingListener listener;
  mNotifier.AddListener(kId, &listener, false);

  mParam.SetValue(Float(0.f), 4, NotifyIfChanged); // equal to the initial 0
  mParam.SetValue(Float(0.f), 4, NotifyIfChanged);
  EXPECT_TRUE(listener.mHeard.empty());

  mParam.SetValue(Float(0.4f), 4, NotifyNever); // remembered as a change
  EXPECT_TRUE(mParam.HasChangedSinceNotification());
  mParam.SetValue(Float(0.4f), 5, NotifyIfChanged);
  mParam.SetValue(Float(0.4f), 5, NotifyIfChanged);
  ASSERT_EQ(listener.mHeard.size(), 1u);
  EXPECT_EQ(listener.mHeard[0].value, 0.4f);
  EXPECT_EQ(listener.mHeard[0].source, 5);
  EXPECT_EQ(listener.mHeard[0].id, kId);

  mParam.SetValue(Float(0.4f), 6, NotifyAlways);
  EXPECT_EQ(listener.mHeard.size(), 2u);

  // A data value always counts as changed.
  ParamValue data(nullptr, 8);
  mParam.SetValue(data, 3, NotifyIfChanged);
  mParam.SetValue(data, 3, NotifyIfChanged);
  ASSERT_EQ(listener.mHeard.size(), 4u);
  EXPECT_FALSE(listener.mHeard[3].isFloat);
  EXPECT_TRUE(mParam.GetValue() == data);
}

TEST_F(ParameterNotifierTest, RegistersOnceAndWarnsOnASecondRemove) {
  RecordingListener listener;
  mNotifier.AddListener(kId, &listener, false);
  mNotifier.AddListener(kId, &listener, false);
  mNotifier.AddListener(kId, &listener, true);
  mNotifier.AddListener(kId, nullptr, false);
  EXPECT_EQ(mNotifier.GetListenerCount(kId, false), 1u);
  EXPECT_EQ(mNotifier.GetListenerCount(kId, true), 0u);
  mParam.SetValue(Float(1.f), 0, NotifyAlways);
  EXPECT_EQ(listener.mHeard.size(), 1u);

  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  mNotifier.RemoveListener(kId, &listener);
  EXPECT_FALSE(log.Capture().Contains("could not find listener"));
  mNotifier.RemoveListener(kId, &listener);
  log.Finish();
  EXPECT_TRUE(log.Capture().Contains("Param 5:could not find listener to remove "));
  EXPECT_EQ(listener.GetRegistrationCount(), 0u);
  mParam.SetValue(Float(0.5f), 0, NotifyAlways);
  EXPECT_EQ(listener.mHeard.size(), 1u);
}

TEST_F(ParameterNotifierTest, PendingListenersWaitForPromotion) {
  RecordingListener pending, active;
  const ParamId slot1Id = 1000005;
  InternalParam slot1Param(slot1Id, "Gain", false, EmptyItemList, "", 0.f, mNotifier);
  mNotifier.AddListener(slot1Id, &pending, true);
  mNotifier.AddListener(slot1Id, &active, false);
  slot1Param.SetValue(Float(0.3f), 0, NotifyAlways);
  EXPECT_TRUE(pending.mHeard.empty());
  EXPECT_EQ(active.mHeard.size(), 1u);

  mNotifier.PromotePendingListeners(0); // another slot: nothing moves
  slot1Param.SetValue(Float(0.4f), 0, NotifyAlways);
  EXPECT_TRUE(pending.mHeard.empty());

  mNotifier.PromotePendingListeners(1);
  slot1Param.SetValue(Float(0.5f), 0, NotifyAlways);
  EXPECT_EQ(pending.mHeard.size(), 1u);
  EXPECT_EQ(active.mHeard.size(), 3u);
  EXPECT_EQ(mNotifier.GetListenerCount(slot1Id, true), 0u);
  EXPECT_EQ(mNotifier.GetListenerCount(slot1Id, false), 2u);
}

TEST_F(ParameterNotifierTest, ListenerDestroyedInItsOwnNotification) {
  auto* selfDeleting = new RecordingListener;
  int calls = 0;
  selfDeleting->mOnNotification = [&calls, selfDeleting] {
    ++calls;
    delete selfDeleting;
  };
  RecordingListener after;
  mNotifier.AddListener(kId, selfDeleting, false);
  mNotifier.AddListener(kId, &after, false);
  mParam.SetValue(Float(0.2f), 0, NotifyAlways);
  mParam.SetValue(Float(0.3f), 0, NotifyAlways);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(after.mHeard.size(), 2u);
  EXPECT_EQ(mNotifier.GetListenerCount(kId, false), 1u);
}

TEST_F(ParameterNotifierTest, ListenerDestroyedByAnEarlierOneIsSkipped) {
  RecordingListener first;
  auto* second = new RecordingListener;
  first.mOnNotification = [&second] {
    delete second;
    second = nullptr;
  };
  mNotifier.AddListener(kId, &first, false);
  mNotifier.AddListener(kId, second, false);
  mParam.SetValue(Float(0.2f), 0, NotifyAlways); // ASan: second is never called once freed
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(mNotifier.GetListenerCount(kId, false), 1u);
}

TEST_F(ParameterNotifierTest, ListenerAddedDuringANotificationHearsTheNextOne) {
  RecordingListener first, late;
  first.mOnNotification = [this, &late] { mNotifier.AddListener(kId, &late, false); };
  mNotifier.AddListener(kId, &first, false);
  mParam.SetValue(Float(0.2f), 0, NotifyAlways);
  EXPECT_TRUE(late.mHeard.empty());
  mParam.SetValue(Float(0.3f), 0, NotifyAlways);
  EXPECT_EQ(late.mHeard.size(), 1u);
}

TEST(ParameterNotifierLifetime, EitherSideMayGoFirst) {
  {
    auto notifier = std::make_unique<ParameterNotifier>();
    auto listener = std::make_unique<RecordingListener>();
    notifier->AddListener(1, listener.get(), false);
    notifier->AddListener(2000001, listener.get(), true);
    notifier.reset();
    EXPECT_EQ(listener->GetRegistrationCount(), 0u);
    listener.reset(); // must not touch the dead notifier
  }
  {
    auto notifier = std::make_unique<ParameterNotifier>();
    auto listener = std::make_unique<RecordingListener>();
    notifier->AddListener(1, listener.get(), false);
    notifier->AddListener(2000001, listener.get(), true);
    listener.reset();
    EXPECT_EQ(notifier->GetListenerCount(1, false), 0u);
    EXPECT_EQ(notifier->GetListenerCount(2000001, true), 0u);
    notifier->NotifyData(1, Float(1.f), 0);
  }
}

// Clearing one slot's registry must not make the listener forget its other slots: it would then
// leave a dangling entry there when destroyed (ASan catches the later notification).
TEST(ParameterNotifierLifetime, ClearingOneSlotKeepsTheOthersConsistent) {
  ParameterNotifier notifier;
  auto listener = std::make_unique<RecordingListener>();
  notifier.AddListener(7, listener.get(), false);
  notifier.AddListener(1000007, listener.get(), false);
  notifier.ClearSlotListeners(1, false);
  EXPECT_EQ(listener->GetRegistrationCount(), 1u);
  notifier.NotifyData(1000007, Float(1.f), 0);
  EXPECT_TRUE(listener->mHeard.empty());
  listener.reset();
  EXPECT_EQ(notifier.GetListenerCount(7, false), 0u);
  notifier.NotifyData(7, Float(1.f), 0);
}

TEST(ParameterNotifierSlots, IdentifiersBeyondSlotTwoAreRefused) {
  ParameterNotifier notifier;
  RecordingListener listener;
  ::Norvane::Test::ScopedConsoleLog log(kLogConf);
  for (ParamId id : {3000000u, 0x7FFFFFFFu, kNoParamId}) {
    notifier.AddListener(id, &listener, false);
    notifier.NotifyData(id, Float(1.f), 0);
    notifier.RemoveListener(id, &listener);
    EXPECT_EQ(notifier.GetListenerCount(id, false), 0u);
  }
  notifier.PromotePendingListeners(3);
  notifier.ClearSlotListeners(5, true);
  log.Finish();
  EXPECT_EQ(listener.GetRegistrationCount(), 0u);
  EXPECT_TRUE(listener.mHeard.empty());
  EXPECT_TRUE(log.Capture().Contains("belongs to slot 3"));
}

TEST(ParameterNotifierRealTime, NotifyingAFloatAllocatesNothing) {
  ParameterNotifier notifier;
  std::vector<std::unique_ptr<RecordingListener>> listeners;
  for (int i = 0; i < 8; ++i) {
    listeners.push_back(std::make_unique<RecordingListener>());
    listeners.back()->mHeard.reserve(4);
    notifier.AddListener(9, listeners.back().get(), false);
  }
  InternalParam param(9, "Level", false, EmptyItemList, "", 0.f, notifier);
  const ParamValue value = Float(0.75f);
  ::Norvane::Test::AllocationScope scope;
  param.SetValue(value, 0, NotifyIfChanged);
  EXPECT_EQ(scope.Count(), 0);
  for (const auto& listener : listeners)
    EXPECT_EQ(listener->mHeard.size(), 1u);
}

// Values change on one thread while listeners register and unregister on another. (Listeners
// outlive the notifying thread: destroying one while another thread calls it is the owner's
// business.)
TEST(ParameterNotifierThreads, RegistrationsWhileNotifying) {
  struct CountingListener : IParamListener {
    void ParamChangedNotification(ParamId, const ParamValue&, int) override { mCount.fetch_add(1); }
    std::atomic<int> mCount{0};
  };
  ParameterNotifier notifier;
  CountingListener stable;
  std::vector<CountingListener> pool(40);
  notifier.AddListener(3, &stable, false);
  std::atomic<bool> stop{false};
  std::thread notifying([&] {
    const ParamValue value = Float(0.5f);
    while (!stop.load())
      notifier.NotifyData(3, value, 0);
  });
  // The notifier is at work before the registrations start, however the thread is scheduled.
  while (stable.mCount.load() == 0)
    std::this_thread::yield();
  for (int round = 0; round < 200; ++round) {
    for (size_t i = 0; i < pool.size(); ++i)
      notifier.AddListener(3, &pool[i], i % 2 == 0);
    notifier.PromotePendingListeners(0);
    for (size_t i = 0; i < pool.size(); i += 2)
      notifier.RemoveListener(3, &pool[i]);
    notifier.ClearSlotListeners(0, true);
    for (size_t i = 1; i < pool.size(); i += 2)
      notifier.RemoveListener(3, &pool[i]);
  }
  stop.store(true);
  notifying.join();
  EXPECT_GT(stable.mCount.load(), 0);
  EXPECT_EQ(notifier.GetListenerCount(3, false), 1u);
  for (const CountingListener& listener : pool)
    EXPECT_EQ(listener.GetRegistrationCount(), 0u);
}

} // namespace
} // namespace Norvane::WrapperLib
