#include "basictools/math/mapping/ParamMapping.h"

namespace Norvane::MappingTools {

namespace {

// Calls visit(T*) with the inline object of the given alternative, or visit(nullptr-typed
// custom pointer) for the custom alternative.
template <class Visitor, size_t... I>
void VisitInline(int32_t alternative, Visitor&& visit, std::index_sequence<I...>) {
  (void)((alternative == static_cast<int32_t>(I) + 1
              ? (visit(static_cast<std::tuple_element_t<I, InlineMappings>*>(nullptr)), true)
              : false) ||
         ...);
}

template <class Visitor>
void VisitInline(int32_t alternative, Visitor&& visit) {
  VisitInline(alternative, std::forward<Visitor>(visit),
              std::make_index_sequence<std::tuple_size_v<InlineMappings>>{});
}

template <class T>
T* InlineObject(std::byte* storage) {
  return std::launder(reinterpret_cast<T*>(storage));
}

template <class T>
const T* InlineObject(const std::byte* storage) {
  return std::launder(reinterpret_cast<const T*>(storage));
}

const IPotardMappingCustom* CustomTarget(const std::byte* storage) {
  return *std::launder(reinterpret_cast<const IPotardMappingCustom* const*>(storage));
}

} // namespace

ParamMapping ParamMapping::FromCustom(const IPotardMappingCustom& custom) noexcept {
  ParamMapping result;
  result.Destroy();
  ::new (static_cast<void*>(result.mStorage)) const IPotardMappingCustom*(&custom);
  result.mAlternative = kCustomAlternative;
  return result;
}

ParamMapping::ParamMapping(const ParamMapping& other) noexcept : ParamMapping() { CopyMappingVariant(*this, other); }

ParamMapping::ParamMapping(ParamMapping&& other) noexcept : ParamMapping() {
  CopyMappingVariant(*this, other);
  other.Reset();
}

ParamMapping& ParamMapping::operator=(const ParamMapping& other) noexcept {
  if (this != &other)
    CopyMappingVariant(*this, other);
  return *this;
}

ParamMapping& ParamMapping::operator=(ParamMapping&& other) noexcept {
  if (this != &other) {
    CopyMappingVariant(*this, other);
    other.Reset();
  }
  return *this;
}

const IPotardMapping* ParamMapping::Get() const noexcept {
  if (mAlternative == kCustomAlternative)
    return CustomTarget(mStorage);
  const IPotardMapping* result = nullptr;
  VisitInline(mAlternative, [&]<class T>(T*) { result = InlineObject<T>(mStorage); });
  return result;
}

void ParamMapping::Reset() noexcept {
  Destroy();
  ::new (static_cast<void*>(mStorage)) LinearPotardMapping();
  mAlternative = 1;
}

void ParamMapping::Destroy() noexcept {
  VisitInline(mAlternative, [&]<class T>(T*) { InlineObject<T>(mStorage)->~T(); });
  // The custom alternative holds a plain pointer: nothing to destroy.
}

void CopyMappingVariant(ParamMapping& destination, const ParamMapping& source) noexcept {
  if (&destination == &source)
    return;
  destination.Destroy();
  if (source.mAlternative == ParamMapping::kCustomAlternative) {
    ::new (static_cast<void*>(destination.mStorage)) const IPotardMappingCustom*(CustomTarget(source.mStorage));
  } else {
    VisitInline(source.mAlternative, [&]<class T>(T*) {
      ::new (static_cast<void*>(destination.mStorage)) T(*InlineObject<T>(source.mStorage));
    });
  }
  destination.mAlternative = source.mAlternative;
}

} // namespace Norvane::MappingTools
