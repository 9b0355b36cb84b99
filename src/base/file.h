// Whole-file reads with one outcome for every caller: the content, "there is no such file", or the
// reason it could not be read. Files are read as bytes, without line-end translation. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace base {

/// The outcome of read_file.
struct FileRead {
  enum class Status {
    Ok,      ///< `bytes` holds the whole content
    Missing, ///< the path names nothing
    Failed,  ///< something is there but cannot be read (a folder, access denied, a read error); see `error`
  };
  Status status = Status::Ok;
  std::string bytes;
  std::error_code error;

  bool ok() const { return status == Status::Ok; }
  /// The system's text for `error`; "" unless Failed.
  std::string error_text() const { return status == Status::Failed ? error.message() : std::string(); }
};

/// Reads the whole file at `path`. A file that vanishes between the look and the open counts as Missing.
/// Never throws (memory exhaustion aside).
FileRead read_file(const std::filesystem::path& path);

/// The modification time of what `path` names (links followed), in seconds since the Unix epoch with its
/// fraction (to the file system's resolution: nanoseconds here, 100 ns on Windows). The one conversion
/// of file times to numbers, so two reads of an unchanged file give equal numbers. None, with `error`
/// set, when the time cannot be read (nothing at the path included). Never throws.
std::optional<double> modification_time(const std::filesystem::path& path, std::error_code& error);

} // namespace base
