// Whole-file reads with one outcome for every caller: the content, "there is no such file", or the
// reason it could not be read. Files are read as bytes, without line-end translation. Any thread.
#pragma once

#include <filesystem>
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

} // namespace base
