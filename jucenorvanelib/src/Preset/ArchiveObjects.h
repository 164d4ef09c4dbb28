#pragma once

#include "jucenorvanelib/src/Preset/ArchiveClassVersion.h"
#include "jucenorvanelib/src/Preset/ArchiveException.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The header of both archives: this signature string, then the library version. Readers accept
// library versions up to this one.
inline constexpr std::string_view kArchiveSignature = "serialization::archive";
inline constexpr uint32_t kArchiveLibraryVersion = 10;

// The object rules that the text and the portable binary archives share; each archive brings
// its own primitives (numbers and strings) through SavePrimitive / LoadPrimitive.
//
// - Numbers and strings are primitives and are written as they are.
// - Every other type (records, vectors, maps and map element pairs) is a class type: the first
//   object of a type in an archive is preceded by its preamble, the tracking flag 0 and the
//   class version (kArchiveClassVersion); later objects of that type carry none. A vector of
//   numbers is the one exception and never carries a preamble.
// - A vector or map is its element count (64-bit), the item version (the element type's class
//   version; absent in archives of library version 3 and lower) and its elements; a map's
//   elements are its key and value pairs in key order.
// - A record is written and read by its member `template <class Archive> void serialize(Archive&,
//   uint32_t version)`, which tests Archive::kIsSaving; the version is the record's own when
//   writing and the one found in the archive when reading.
namespace ArchiveDetail {

template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsMap : std::false_type {};
template <class K, class V, class C, class A> struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class T> struct IsPair : std::false_type {};
template <class A, class B> struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T>
inline constexpr bool kIsPrimitive =
    std::is_arithmetic_v<T> || std::is_same_v<T, std::string> || std::is_same_v<T, std::wstring>;

template <class T> struct IsNumberVector : std::false_type {};
template <class T, class A> struct IsNumberVector<std::vector<T, A>> : std::bool_constant<std::is_arithmetic_v<T>> {};

} // namespace ArchiveDetail

template <class Derived> class ArchiveObjectWriter {
public:
  static constexpr bool kIsSaving = true;

  template <class T> Derived& operator<<(T&& value) {
    Save(value);
    return Self();
  }
  template <class T> Derived& operator&(T&& value) {
    Save(value);
    return Self();
  }

private:
  Derived& Self() { return static_cast<Derived&>(*this); }

  template <class T> void Save(T& value) {
    using Type = std::remove_const_t<T>;
    if constexpr (ArchiveDetail::kIsPrimitive<Type>) {
      Self().SavePrimitive(value);
    } else if constexpr (ArchiveDetail::IsNumberVector<Type>::value) {
      SaveCollection(value);
    } else {
      SavePreamble<Type>();
      if constexpr (ArchiveDetail::IsVector<Type>::value || ArchiveDetail::IsMap<Type>::value) {
        SaveCollection(value);
      } else if constexpr (ArchiveDetail::IsPair<Type>::value) {
        Save(value.first);
        Save(value.second);
      } else {
        static_assert(!std::is_const_v<T>, "a record is written through its non-const serialize");
        value.serialize(Self(), kArchiveClassVersion<Type>);
      }
    }
  }

  template <class Type> void SavePreamble() {
    if (!mWrittenTypes.insert(std::type_index(typeid(Type))).second)
      return;
    Self().SavePrimitive(false);
    Self().SavePrimitive(static_cast<uint32_t>(kArchiveClassVersion<Type>));
  }

  template <class C> void SaveCollection(C& collection) {
    using Element = std::remove_const_t<typename C::value_type>;
    Self().SavePrimitive(static_cast<uint64_t>(collection.size()));
    Self().SavePrimitive(static_cast<uint32_t>(kArchiveClassVersion<Element>));
    for (auto& element : collection)
      Save(element);
  }

  std::set<std::type_index> mWrittenTypes;
};

template <class Derived> class ArchiveObjectReader {
public:
  static constexpr bool kIsSaving = false;

  template <class T> Derived& operator>>(T& value) {
    Load(value);
    return Self();
  }
  template <class T> Derived& operator&(T& value) {
    Load(value);
    return Self();
  }

  // The library version of the archive's header (the current one for an archive without).
  uint32_t GetLibraryVersion() const { return mLibraryVersion; }

protected:
  uint32_t mLibraryVersion = 10;

private:
  Derived& Self() { return static_cast<Derived&>(*this); }

  template <class T> void Load(T& value) {
    if constexpr (ArchiveDetail::kIsPrimitive<T>) {
      Self().LoadPrimitive(value);
    } else if constexpr (ArchiveDetail::IsNumberVector<T>::value) {
      LoadVector(value);
    } else if constexpr (ArchiveDetail::IsVector<T>::value) {
      LoadPreamble<T>();
      LoadVector(value);
    } else if constexpr (ArchiveDetail::IsMap<T>::value) {
      LoadPreamble<T>();
      LoadMap(value);
    } else {
      static_assert(!ArchiveDetail::IsPair<T>::value, "pairs are read as map elements only");
      const uint32_t version = LoadPreamble<T>();
      value.serialize(Self(), version);
    }
  }

  template <class Type> uint32_t LoadPreamble() {
    const std::type_index type(typeid(Type));
    if (const auto found = mReadVersions.find(type); found != mReadVersions.end())
      return found->second;
    bool tracked = false;
    Self().LoadPrimitive(tracked);
    if (tracked)
      throw ArchiveException(ArchiveException::Code::InputStreamError, "tracked objects are not supported");
    uint32_t version = 0;
    Self().LoadPrimitive(version);
    mReadVersions.emplace(type, version);
    return version;
  }

  uint64_t LoadCount(const char* what) {
    uint64_t count = 0;
    Self().LoadPrimitive(count);
    // Every element takes at least one byte: a count the data cannot hold is refused before
    // anything is allocated for it. Nothing is reserved from a count either.
    Self().CheckCount(count, what);
    if (mLibraryVersion > 3) {
      uint32_t itemVersion = 0;
      Self().LoadPrimitive(itemVersion);
    }
    return count;
  }

  template <class V> void LoadVector(V& vector) {
    const uint64_t count = LoadCount("a list");
    vector.clear();
    for (uint64_t i = 0; i < count; ++i) {
      typename V::value_type element{};
      Load(element);
      vector.push_back(std::move(element));
    }
  }

  template <class M> void LoadMap(M& map) {
    using Key = typename M::key_type;
    using Value = typename M::mapped_type;
    const uint64_t count = LoadCount("a map");
    map.clear();
    for (uint64_t i = 0; i < count; ++i) {
      LoadPreamble<std::pair<const Key, Value>>();
      Key key{};
      Value value{};
      Load(key);
      Load(value);
      map.emplace_hint(map.end(), std::move(key), std::move(value));
    }
  }

  std::map<std::type_index, uint32_t> mReadVersions;
};

} // namespace Norvane::JuceNorvaneLib
