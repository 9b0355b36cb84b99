// The live [settings] section of the configuration file, shared by the GUI thread and every background
// thread. Any thread; every access takes the short lock `mutex_`, which is never held across anything slow.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace base {

class SettingsSection {
public:
  using Entries = std::vector<std::pair<std::string, std::string>>;

  SettingsSection() = default;
  explicit SettingsSection(Entries entries);

  /// Returns the stored text, none when the key is missing. Keys match without regard to case.
  std::optional<std::string> get(std::string_view key) const;
  /// Returns the stored text, else `fallback`.
  std::string get(std::string_view key, std::string_view fallback) const;
  /// The stored texts of `keys`, in their order (none for a missing key), read in one step: a writer of
  /// several keys or of the whole section is seen entirely or not at all.
  std::vector<std::optional<std::string>> get_many(std::initializer_list<std::string_view> keys) const;
  bool contains(std::string_view key) const;
  /// An empty section counts as no configuration.
  bool empty() const;

  /// Sets one key, keeping its place or appending it.
  void set(std::string_view key, std::string value);
  /// Sets every key of `entries` as set() does, in one step.
  void set_many(Entries entries);
  /// Replaces the whole section in one step.
  void replace(Entries entries);
  /// A copy of every entry in order.
  Entries entries() const;

private:
  /// Sets the lower-cased key `lowered`, keeping its place or appending it. The caller holds the lock or
  /// owns the section alone.
  void put(std::string lowered, std::string value);

  mutable std::mutex mutex_;
  Entries entries_;                                    // keys in lower case
  std::unordered_map<std::string, std::size_t> index_; // key to its place in entries_
};

} // namespace base
