#pragma once

namespace Norvane::JuceNorvaneLib {

// A constant table that needs the heap (hash maps, records holding strings). The handle itself is
// constant-initialised; the table is built by its function on first use (a function-local static,
// so the first use from any thread is safe) and only read afterwards. This keeps static
// initialisers elsewhere from reading a table before it exists.
//
//   const std::unordered_map<int, std::string>& BuildNames();
//   inline constexpr FirstUseTable<std::unordered_map<int, std::string>> Names{&BuildNames};
//   Names.at(3);
template <class Table> class FirstUseTable {
public:
  using Builder = const Table& (*)();

  constexpr explicit FirstUseTable(Builder builder) : mBuilder(builder) {}

  const Table& Get() const { return mBuilder(); }
  const Table& operator*() const { return Get(); }
  const Table* operator->() const { return &Get(); }

  auto begin() const { return Get().begin(); }
  auto end() const { return Get().end(); }
  auto size() const { return Get().size(); }
  template <class Key> decltype(auto) at(const Key& key) const { return Get().at(key); }
  template <class Key> auto find(const Key& key) const { return Get().find(key); }
  template <class Key> bool contains(const Key& key) const { return Get().contains(key); }
  template <class Index> decltype(auto) operator[](Index index) const { return Get()[index]; }

private:
  Builder mBuilder;
};

} // namespace Norvane::JuceNorvaneLib
