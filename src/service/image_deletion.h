// Emptying the photobooth software's photo folders: its session, gallery and thumbnail folders in the
// storage folder and the camera's capture folder beside it. Links are never followed out of those
// folders: a target that resolves outside the folder it belongs to is left alone, and a link or junction
// inside a target is removed as a link, never entered.
//
// Thread rule: plain functions over the file system; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace service {

/// One folder to empty and the photobooth folder it must stay inside.
struct DeletionTarget {
  /// The path as built from the storage folder (shown and created as it is).
  std::filesystem::path path;
  /// The storage folder, or for the capture folder the "camera" folder beside it.
  std::filesystem::path root;
};

/// The targets of `storage_dir`, in order: "sessions", "gallery", "gallery"/"thumbs", and, unless the
/// storage folder is the root of a drive, "camera"/"_captures" in its parent folder. A target that
/// resolves (links and relative parts followed) to the same folder as an earlier one is dropped; paths
/// compare without regard to case when `case_insensitive`. A target that does not exist is identified by
/// its path as built.
std::vector<DeletionTarget> collect_deletion_targets(const std::filesystem::path& storage_dir, bool case_insensitive);

/// What the deletion did.
struct DeletionOutcome {
  /// Files below the targets before anything was removed, each counted once (a thumbnail lies below
  /// "gallery" and "thumbs"). A target that is itself a link is followed, also when it resolves outside
  /// its root; links to folders below a target are not entered. A target that does not exist adds 0;
  /// subfolders that cannot be read are skipped.
  std::uint64_t files_before = 0;
  /// Files of `files_before` that are still there afterwards (in use, protected, or below a target that
  /// was left alone because it resolves outside its root).
  std::uint64_t files_left = 0;
};

/// Empties every target that exists and lies inside its root, ignoring what cannot be removed (a target
/// that resolves outside its root is left alone, and its files count as left); then
/// creates the targets and the folders they sit in again, with missing parents. Throws
/// std::filesystem::filesystem_error when a folder cannot be created (a file in its place, no rights).
DeletionOutcome delete_photobooth_images(const std::filesystem::path& storage_dir, bool case_insensitive);

} // namespace service
