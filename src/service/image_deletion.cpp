#include "service/image_deletion.h"

#include "base/path_text.h"
#include "base/text.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace service {

namespace fs = std::filesystem;

namespace {

/// The comparison form of a path.
std::string comparable(const fs::path& path, bool case_insensitive) {
  std::string text = base::path_to_utf8(path.lexically_normal());
  return case_insensitive ? base::to_lower_ascii(text) : text;
}

/// The fully resolved path of something that exists; none otherwise.
std::optional<fs::path> resolved(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::canonical(path, error);
  if (error) return std::nullopt;
  return result;
}

/// Whether `inner` lies strictly below `outer` (both resolved).
bool strictly_inside(const fs::path& inner, const fs::path& outer) {
  const fs::path relative = inner.lexically_relative(outer);
  if (relative.empty() || relative == ".") return false;
  return *relative.begin() != "..";
}

/// Whether `entry` is a link or junction, or any other redirection that must not be entered: a symlink,
/// or a folder whose resolved path leaves `within`.
bool is_redirection(const fs::directory_entry& entry, const fs::path& within) {
  std::error_code error;
  if (entry.is_symlink(error)) return true;
  const fs::file_status status = entry.symlink_status(error);
  if (error) return true;
  if (status.type() != fs::file_type::directory) return false;
  std::optional<fs::path> real = resolved(entry.path());
  return !real || !strictly_inside(*real, within);
}

/// The resolved folder of a target when it exists and lies below its root; none otherwise.
std::optional<fs::path> usable_target(const DeletionTarget& target) {
  std::error_code error;
  if (!fs::is_directory(target.path, error)) return std::nullopt;
  std::optional<fs::path> real = resolved(target.path);
  std::optional<fs::path> root = resolved(target.root);
  if (!real || !root || !strictly_inside(*real, *root)) return std::nullopt;
  return real;
}

/// Files found below the targets: the comparison form of each file's path, and the path itself.
using FileSet = std::map<std::string, fs::path>;

/// Adds every file below `folder` (resolved) to `seen`, without entering links.
void gather_files(const fs::path& folder, const fs::path& within, bool case_insensitive, FileSet& seen) {
  std::error_code error;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  if (error) return;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return;
    const fs::directory_entry& entry = *it;
    std::error_code type_error;
    const fs::file_status status = entry.symlink_status(type_error);
    if (type_error) continue;
    if (status.type() == fs::file_type::directory && !is_redirection(entry, within)) {
      gather_files(entry.path(), within, case_insensitive, seen);
    } else if (status.type() == fs::file_type::symlink) {
      // A link to a folder is no file of ours; a link to a file counts as the file it stands for here.
      std::error_code target_error;
      if (!fs::is_directory(entry.path(), target_error))
        seen.emplace(comparable(entry.path(), case_insensitive), entry.path());
    } else if (status.type() != fs::file_type::directory) {
      seen.emplace(comparable(entry.path(), case_insensitive), entry.path());
    }
  }
}

/// The files below every target that exists, also below one that is left alone because it resolves
/// outside its root: its files are never removed, so they are counted among those that stay.
FileSet target_files(const std::vector<DeletionTarget>& targets, bool case_insensitive) {
  FileSet seen;
  for (const DeletionTarget& target : targets) {
    std::error_code error;
    if (!fs::is_directory(target.path, error)) continue;
    if (std::optional<fs::path> real = resolved(target.path)) gather_files(*real, *real, case_insensitive, seen);
  }
  return seen;
}

/// Removes everything below `folder` that can be removed; links and junctions are removed as links.
void empty_folder(const fs::path& folder, const fs::path& within) {
  std::error_code error;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  if (error) return;
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    entries.push_back(*it);
  }
  for (const fs::directory_entry& entry : entries) {
    std::error_code ignored;
    const fs::file_status status = entry.symlink_status(ignored);
    if (status.type() == fs::file_type::directory && !is_redirection(entry, within)) {
      empty_folder(entry.path(), within);
    }
    // A redirection goes as the link itself; a folder only when it is empty by now.
    fs::remove(entry.path(), ignored);
  }
}

/// The storage folder without a trailing separator, so that its parent is the folder above it.
fs::path without_trailing_separator(const fs::path& folder) {
  return folder.has_relative_path() && !folder.has_filename() ? folder.parent_path() : folder;
}

bool has_parent_folder(const fs::path& folder) {
  const fs::path parent = folder.parent_path();
  return !parent.empty() && parent != folder;
}

} // namespace

std::vector<DeletionTarget> collect_deletion_targets(const fs::path& storage, bool case_insensitive) {
  const fs::path storage_dir = without_trailing_separator(storage);
  std::vector<DeletionTarget> candidates{
      {storage_dir / "sessions", storage_dir},
      {storage_dir / "gallery", storage_dir},
      {storage_dir / "gallery" / "thumbs", storage_dir},
  };
  if (has_parent_folder(storage_dir)) {
    const fs::path parent = storage_dir.parent_path();
    candidates.push_back({parent / "camera" / "_captures", parent / "camera"});
  }
  std::vector<DeletionTarget> targets;
  std::set<std::string> seen;
  for (DeletionTarget& candidate : candidates) {
    const std::optional<fs::path> real = resolved(candidate.path);
    if (seen.insert(comparable(real.value_or(candidate.path), case_insensitive)).second) {
      targets.push_back(std::move(candidate));
    }
  }
  return targets;
}

DeletionOutcome delete_photobooth_images(const fs::path& storage, bool case_insensitive) {
  const fs::path storage_dir = without_trailing_separator(storage);
  const std::vector<DeletionTarget> targets = collect_deletion_targets(storage_dir, case_insensitive);
  const FileSet before = target_files(targets, case_insensitive);
  DeletionOutcome outcome;
  outcome.files_before = before.size();
  for (const DeletionTarget& target : targets) {
    if (std::optional<fs::path> real = usable_target(target)) empty_folder(*real, *real);
    fs::create_directories(target.path);
  }
  fs::create_directories(storage_dir / "sessions");
  fs::create_directories(storage_dir / "gallery" / "thumbs");
  if (has_parent_folder(storage_dir)) fs::create_directories(storage_dir.parent_path() / "camera" / "_captures");
  // What stays is judged by the files found before: a link to a folder elsewhere that the emptying of
  // an outer target removed leaves its files in place, though no target reaches them any more.
  for (const auto& [key, file] : before) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(file, error))) ++outcome.files_left;
  }
  return outcome;
}

} // namespace service
