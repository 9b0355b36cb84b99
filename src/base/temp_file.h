// Files that must be new: created exclusively under a fresh random name, so that no existing file (or a
// link someone placed under a guessed name) is ever opened or replaced. Any thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace base {

/// Creates a new file in `folder` whose name is `prefix`, random letters and `suffix`, exclusively (the
/// creation fails rather than open what exists), writes `bytes` as they are and closes it; returns its path.
/// A file that cannot be written completely is removed again. Throws std::filesystem::filesystem_error
/// naming the folder or the file; the error never contains `bytes`.
std::filesystem::path write_new_file(const std::filesystem::path& folder, std::string_view prefix,
                                     std::string_view suffix, std::string_view bytes);

} // namespace base
