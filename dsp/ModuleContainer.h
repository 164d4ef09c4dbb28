#pragma once

// A module made of child modules owned by value. Its parameter ids are the children's ranges
// in template order, followed by the container's own ("additional") parameters, which may drive
// other ids through links.
//
// The logic lives in the non-template ModuleContainerBase; ModuleContainer<Children...> only
// stores the children (constructed from the last to the first, destroyed the other way) and
// hands the base a table of them with their compile-time id offsets. A child type announces its
// range with `static constexpr uint32_t kParamCount`; a derived container with own parameters
// declares its total the same way. The container checks each child's count at construction.

#include "dsp/Module.h"
#include "dsp/ModuleParam.h"

#include <boost/container/container_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::dsp {

// What a container's Prepare hands its children.
struct ChildSetup {
  uint32_t blockSize;
  float sampleRate;
};

class ModuleContainerBase : public Module {
public:
  // The container-level ids an own parameter drives (4 inline).
  using LinkList = boost::container::small_vector<uint32_t, 4>;

  ModuleContainerBase(const ModuleContainerBase&) = delete;
  ModuleContainerBase& operator=(const ModuleContainerBase&) = delete;
  ~ModuleContainerBase() override;

  void Prepare(float sampleRate, uint32_t blockSize) override;
  void ClearState() override;
  void Reset(bool markChanged) override;
  // Own ids: the write rule, then the write forwarded to every linked id (also when unchanged).
  // Child ids: forwarded with the child's own index. Other ids are ignored. Always true.
  bool SetParameter(uint32_t id, float normalized) override;
  float GetParameter(uint32_t id) override;
  void GetParameterName(uint32_t id, ParamNameWriter& writer) override;
  // Own flags only: whoever runs a child clears the child's flags.
  void SetParametersChanged(bool changed) override;
  // Own ids: the write rule on the plain value, then its normalised equivalent to the links.
  bool SetParameterPlain(uint32_t id, float plain) override;
  bool SetStepped(uint32_t id, uint32_t count, float start, float step) override;
  uint32_t GetParameterCount() const override;
  ModuleParam* FindParam(uint32_t id) override;
  virtual void OnClearState() {}
  virtual ChildSetup GetChildSetup(float sampleRate, uint32_t blockSize);

  // Ids below this belong to the children.
  uint32_t GetChildParameterCount() const { return mChildParamCount; }
  uint32_t GetOwnParameterCount() const { return static_cast<uint32_t>(mParams.size()); }

  // Appends an own parameter with an empty link list and a clear flag; returns its id.
  uint32_t AddParameter(ModuleParam param);
  void AddParameters(std::vector<ModuleParam> params);
  // Makes own parameter `ownIndex` drive container id `id`. Throws CException for an unknown
  // own parameter and for a link that would close a loop among own parameters.
  void AddLink(uint32_t ownIndex, uint32_t id);
  std::span<const uint32_t> GetLinks(uint32_t ownIndex) const;

  bool IsChanged(uint32_t ownIndex) const { return ownIndex < mChanged.size() && mChanged[ownIndex] != 0; }
  bool IsAnyChanged() const { return mAnyChanged; }
  ModuleParam& GetParam(uint32_t ownIndex) { return mParams[ownIndex]; }

  uint32_t GetChildCount() const { return mChildCount; }
  Module& GetChildModule(uint32_t k) { return *mChildren[k]; }
  // First id of child k (k = child count gives the child parameter count).
  uint32_t GetChildOffset(uint32_t k) const { return mOffsets[k]; }

protected:
  ModuleContainerBase(std::string name, uint32_t nbInputs, uint32_t nbOutputs);
  // `offsets` holds count + 1 ascending ids. Throws CException when a child answers another
  // parameter count than it reserves.
  void BindChildren(Module* const* children, const uint32_t* offsets, uint32_t count);

  std::vector<ModuleParam> mParams;
  std::vector<LinkList> mLinks;
  std::vector<uint8_t> mChanged;
  bool mAnyChanged = false;

private:
  // The child holding a child id, with the id made relative; null for an id past the children.
  Module* FindChild(uint32_t& id) const;

  Module* const* mChildren = nullptr;
  const uint32_t* mOffsets = nullptr;
  uint32_t mChildCount = 0;
  uint32_t mChildParamCount = 0;
};

namespace detail {

template <size_t I, class T>
struct ContainerChild {
  ContainerChild() = default;
  template <class Maker>
  ContainerChild(std::in_place_t, Maker&& maker) : mChild(std::forward<Maker>(maker)()) {}
  T mChild;
};

// Each level's later children are a base constructed before its own child.
template <size_t I, class... Ts>
struct ContainerChildren {
  ContainerChildren() = default;
  explicit ContainerChildren(std::in_place_t) {}
};

template <size_t I, class T, class... Rest>
struct ContainerChildren<I, T, Rest...> : ContainerChildren<I + 1, Rest...>, ContainerChild<I, T> {
  ContainerChildren() = default;
  template <class Maker, class... Makers>
  ContainerChildren(std::in_place_t tag, Maker&& maker, Makers&&... makers)
      : ContainerChildren<I + 1, Rest...>(tag, std::forward<Makers>(makers)...),
        ContainerChild<I, T>(tag, std::forward<Maker>(maker)) {}
};

template <size_t I, class T>
T& ChildAt(ContainerChild<I, T>& slot) {
  return slot.mChild;
}

template <class... Children>
constexpr std::array<uint32_t, sizeof...(Children) + 1> ChildOffsets() {
  const uint32_t counts[] = {ParamCountOf<Children>..., 0u};
  std::array<uint32_t, sizeof...(Children) + 1> offsets{};
  for (size_t k = 0; k < sizeof...(Children); ++k)
    offsets[k + 1] = offsets[k] + counts[k];
  return offsets;
}

} // namespace detail

template <class... Children>
class ModuleContainer : public ModuleContainerBase {
public:
  static constexpr uint32_t kChildCount = sizeof...(Children);
  static constexpr uint32_t kChildParamCount = (0u + ... + ParamCountOf<Children>);
  // A derived container with own parameters declares its own total.
  static constexpr uint32_t kParamCount = kChildParamCount;

  // Children default-constructed.
  ModuleContainer(std::string name, uint32_t nbInputs, uint32_t nbOutputs)
      : ModuleContainerBase(std::move(name), nbInputs, nbOutputs) {
    Bind();
  }
  // Child k built in place from makers[k]() (a callable returning the child by value).
  template <class... Makers>
    requires(sizeof...(Makers) == sizeof...(Children) && sizeof...(Children) > 0)
  ModuleContainer(std::string name, uint32_t nbInputs, uint32_t nbOutputs, Makers&&... makers)
      : ModuleContainerBase(std::move(name), nbInputs, nbOutputs), mChildren(std::in_place, std::forward<Makers>(makers)...) {
    Bind();
  }

  template <size_t I>
  auto& GetChild() {
    return detail::ChildAt<I>(mChildren);
  }

  static constexpr std::array<uint32_t, kChildCount + 1> kOffsets = detail::ChildOffsets<Children...>();

private:
  void Bind() {
    [this]<size_t... I>(std::index_sequence<I...>) {
      mChildTable = {static_cast<Module*>(&detail::ChildAt<I>(mChildren))...};
    }(std::index_sequence_for<Children...>{});
    BindChildren(mChildTable.data(), kOffsets.data(), kChildCount);
  }

  detail::ContainerChildren<0, Children...> mChildren;
  std::array<Module*, kChildCount> mChildTable{};
};

} // namespace Norvane::dsp
