// Replace-in-one-step file writes, for every file another reader depends on (the configuration file,
// the photobooth software's JSON files, the user logo): the content goes to a temporary file in the same
// folder, which then takes the target's name in one rename, so a reader or a crash never sees half a file.
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace base {

/// Writes `bytes` to `target`, replacing it in one step: a temporary file in the same folder, flushed to
/// the disk, then renamed over the target. An existing target's attributes stay with the new content: its
/// permission bits here; on Windows its attributes (hidden, system...) and, through ReplaceFileW, its
/// security settings and creation time. A read-only target is refused with the error a plain write to it
/// would meet (std::errc::permission_denied; ERROR_ACCESS_DENIED on Windows), and so is a file without any
/// write permission bit, which the super-user could otherwise write. Temporary files that earlier rewrites
/// of `target` left behind (a process killed in the middle) are removed first; rewrites within the process
/// take turns. Throws std::filesystem::filesystem_error (or std::system_error) on failure, leaving the old
/// file as it was and no temporary file behind.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

/// Copies `from` to `to`, replacing `to` in one step (so an interrupted copy never leaves half a file),
/// and gives the copy the original's modification time (on POSIX systems its access time too). `from` is
/// read as by read_file (base/file.h) with `max_bytes`. Throws std::filesystem::filesystem_error, naming
/// the path, when `from` cannot be read or a step fails.
void copy_keeping_time_stamps(const std::filesystem::path& from, const std::filesystem::path& to,
                              std::size_t max_bytes);

/// Gives the file at `path` the modification time `mtime` (seconds since the Unix epoch), as a file
/// brought in from elsewhere keeps the time it was made with. A failure is ignored: the content counts.
void set_modification_time(const std::filesystem::path& path, std::time_t mtime);

} // namespace base
