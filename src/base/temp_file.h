// Temporary names, files and folders: fresh random names, and files and folders created exclusively under
// them, so that no existing file (or a link someone placed under a guessed name) is ever opened or
// replaced. Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace base {

/// Twelve random letters and digits (a-z, 0-9) for a name that no other call or process picks.
std::string random_name_part();

/// A path beside `target`: its full name, `infix` and random_name_part(), under which nothing exists at
/// the time of the look. For a temporary file that is renamed over `target` later.
std::filesystem::path unused_path_beside(const std::filesystem::path& target, std::string_view infix);

/// A folder of its own, created in `parent` as `prefix` followed by random_name_part(), and removed with
/// its content when this object ends. Throws std::filesystem::filesystem_error when it cannot be created.
class TemporaryFolder {
public:
  TemporaryFolder(const std::filesystem::path& parent, std::string_view prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

/// Creates a new file in `folder` whose name is `prefix`, random letters and `suffix`, exclusively (the
/// creation fails rather than open what exists), writes `bytes` as they are and closes it; returns its path.
/// A file that cannot be written completely is removed again. Throws std::filesystem::filesystem_error
/// naming the folder or the file; the error never contains `bytes`.
std::filesystem::path write_new_file(const std::filesystem::path& folder, std::string_view prefix,
                                     std::string_view suffix, std::string_view bytes);

} // namespace base
