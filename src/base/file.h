// Whole-file reads with one outcome for every caller: the content, "there is no such file", or the
// reason it could not be read. Files are read as bytes, without line-end translation. Only regular files
// are read, each up to a size its caller names, and the open never waits: a pipe, a device or a huge file
// that another program put in a file's place is refused at once. Beside them the one loop that writes
// bytes to an open file, for the writers in base. Any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace base {

/// The outcome of read_file.
struct FileRead {
  enum class Status {
    Ok,      ///< `bytes` holds the whole content
    Missing, ///< the path names nothing
    Failed,  ///< something is there but cannot be read (a folder, a pipe or device, a file over the size limit,
             ///< access denied, a read error); see `error`
  };
  Status status = Status::Ok;
  std::string bytes;
  std::error_code error;

  bool ok() const { return status == Status::Ok; }
  /// The system's text for `error`; "" unless Failed.
  std::string error_text() const { return status == Status::Failed ? error.message() : std::string(); }
};

/// The error of a path that names neither a regular file nor a folder (a pipe, a socket, a device); its
/// text is "not a regular file".
std::error_code not_a_regular_file_error();

/// Reads the whole file at `path` when it is a regular file (links followed) of at most `max_bytes` bytes.
/// Failed with std::errc::is_a_directory for a folder, not_a_regular_file_error() for anything else that is
/// no regular file, and std::errc::file_too_large for a larger file, also one that grows past the limit
/// while it is read. A file that vanishes before the open counts as Missing. Never throws (memory
/// exhaustion aside).
FileRead read_file(const std::filesystem::path& path, std::size_t max_bytes);

/// The bytes `read` holds, or a std::filesystem::filesystem_error that names `path`: "cannot open file" with
/// std::errc::no_such_file_or_directory when it was Missing, "cannot read file" with its error when Failed.
std::string bytes_or_throw(FileRead read, const std::filesystem::path& path);

/// The first `count` bytes of the regular file at `path` (all of a shorter one), opened and refused as by
/// read_file, whatever the file's size.
FileRead read_file_start(const std::filesystem::path& path, std::size_t count);

/// The modification time of what `path` names (links followed), in seconds since the Unix epoch with its
/// fraction (to the file system's resolution: nanoseconds here, 100 ns on Windows). The one conversion
/// of file times to numbers, so two reads of an unchanged file give equal numbers. None, with `error`
/// set, when the time cannot be read (nothing at the path included). Never throws.
std::optional<double> modification_time(const std::filesystem::path& path, std::error_code& error);

/// Writes all of `bytes` to the open descriptor `fd` (a C runtime descriptor on Windows), going on after
/// short writes and interrupted calls. Returns 0, or the error number of the write that failed, taken
/// right after it and before anything else runs (ENOSPC on a full disk); EIO for a write that took
/// nothing without naming a reason.
int write_to_descriptor(int fd, std::string_view bytes);

} // namespace base
