#include "base/settings_section.h"

#include "base/text.h"

#include <algorithm>

namespace base {

namespace {
SettingsSection::Entries lowered(SettingsSection::Entries entries) {
  for (auto& [key, value] : entries) key = to_lower_ascii(key);
  return entries;
}
} // namespace

SettingsSection::SettingsSection(Entries entries) : entries_(lowered(std::move(entries))) {}

std::optional<std::string> SettingsSection::get(std::string_view key) const {
  std::string wanted = to_lower_ascii(key);
  std::lock_guard lock(mutex_);
  for (const auto& [k, v] : entries_) {
    if (k == wanted) return v;
  }
  return std::nullopt;
}

std::string SettingsSection::get(std::string_view key, std::string_view fallback) const {
  auto value = get(key);
  return value ? *value : std::string(fallback);
}

bool SettingsSection::contains(std::string_view key) const { return get(key).has_value(); }

bool SettingsSection::empty() const {
  std::lock_guard lock(mutex_);
  return entries_.empty();
}

void SettingsSection::set(std::string_view key, std::string value) {
  std::string wanted = to_lower_ascii(key);
  std::lock_guard lock(mutex_);
  for (auto& [k, v] : entries_) {
    if (k == wanted) {
      v = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(wanted), std::move(value));
}

void SettingsSection::replace(Entries entries) {
  Entries fresh = lowered(std::move(entries));
  std::lock_guard lock(mutex_);
  entries_ = std::move(fresh);
}

SettingsSection::Entries SettingsSection::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

} // namespace base
