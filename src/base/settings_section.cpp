#include "base/settings_section.h"

#include "base/text.h"

namespace base {

// Of a key given twice the later value counts.
SettingsSection::SettingsSection(Entries entries) {
  entries_.reserve(entries.size());
  index_.reserve(entries.size());
  for (auto& [key, value] : entries) put(to_lower_ascii(key), std::move(value));
}

void SettingsSection::put(std::string lowered, std::string value) {
  // try_emplace copies the key, so `lowered` is still whole for the move below; a new key maps to
  // the position it is about to get.
  const auto [place, added] = index_.try_emplace(lowered, entries_.size());
  if (added) {
    entries_.emplace_back(std::move(lowered), std::move(value));
  } else {
    entries_[place->second].second = std::move(value);
  }
}

std::optional<std::string> SettingsSection::get(std::string_view key) const {
  const std::string wanted = to_lower_ascii(key);
  std::lock_guard lock(mutex_);
  const auto found = index_.find(wanted);
  if (found == index_.end()) return std::nullopt;
  return entries_[found->second].second;
}

std::string SettingsSection::get(std::string_view key, std::string_view fallback) const {
  auto value = get(key);
  return value ? *value : std::string(fallback);
}

std::vector<std::optional<std::string>> SettingsSection::get_many(std::initializer_list<std::string_view> keys) const {
  std::vector<std::string> wanted;
  wanted.reserve(keys.size());
  for (std::string_view key : keys) wanted.push_back(to_lower_ascii(key));
  std::vector<std::optional<std::string>> values;
  values.reserve(keys.size());
  std::lock_guard lock(mutex_);
  for (const std::string& key : wanted) {
    const auto found = index_.find(key);
    values.push_back(found == index_.end() ? std::nullopt : std::optional<std::string>(entries_[found->second].second));
  }
  return values;
}

bool SettingsSection::contains(std::string_view key) const {
  const std::string wanted = to_lower_ascii(key);
  std::lock_guard lock(mutex_);
  return index_.contains(wanted);
}

bool SettingsSection::empty() const {
  std::lock_guard lock(mutex_);
  return entries_.empty();
}

void SettingsSection::set(std::string_view key, std::string value) {
  std::string lowered = to_lower_ascii(key);
  std::lock_guard lock(mutex_);
  put(std::move(lowered), std::move(value));
}

void SettingsSection::set_many(Entries entries) {
  for (auto& entry : entries) entry.first = to_lower_ascii(entry.first);
  std::lock_guard lock(mutex_);
  for (auto& [key, value] : entries) put(std::move(key), std::move(value));
}

void SettingsSection::replace(Entries entries) {
  // Built before the lock is taken; after the swaps `fresh` holds the old entries and is destroyed
  // only once the lock is released.
  SettingsSection fresh(std::move(entries));
  std::lock_guard lock(mutex_);
  entries_.swap(fresh.entries_);
  index_.swap(fresh.index_);
}

SettingsSection::Entries SettingsSection::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

} // namespace base
