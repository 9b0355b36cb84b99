#include "base/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace base {

namespace fs = std::filesystem;

namespace {

FileRead failed(std::error_code error) { return {FileRead::Status::Failed, {}, error}; }

class FileErrorCategory : public std::error_category {
public:
  const char* name() const noexcept override { return "file"; }
  std::string message(int) const override { return "not a regular file"; }
};

/// A regular file open for reading, closed with the object. Opening it never waits: a pipe without a
/// writer, a device or a folder is looked at through its own handle and refused before anything is read.
class RegularFile {
public:
  explicit RegularFile(const fs::path& path);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  /// Missing or Failed when the file is not open, else Ok.
  const FileRead& outcome() const { return outcome_; }
  /// The size when it was opened.
  std::uintmax_t size() const { return size_; }

  /// Reads from the start up to `limit` bytes into `bytes`, in one buffer sized for what the file held at
  /// the open, so that the content is not copied on its way. False with `error` after a read error.
  bool read(std::size_t limit, std::string& bytes, std::error_code& error);

private:
  /// Reads at most `count` bytes at `into`: how many (0 at the end), or none with `error`.
  std::optional<std::size_t> read_some(char* into, std::size_t count, std::error_code& error);

#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
  FileRead outcome_;
  std::uintmax_t size_ = 0;
};

#ifdef _WIN32

RegularFile::RegularFile(const fs::path& path) {
  // The backup flag opens a folder too, so that it is told apart from a file access is denied to. The
  // file's other users may write, rename or delete it meanwhile: the read sees one version or fails.
  handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      outcome_ = {FileRead::Status::Missing, {}, {}};
    } else {
      outcome_ = failed(std::error_code(static_cast<int>(error), std::system_category()));
    }
    return;
  }
  // A named pipe or a character device (NUL, CON, a serial port) could keep a read waiting for ever.
  if (GetFileType(handle_) != FILE_TYPE_DISK) {
    outcome_ = failed(not_a_regular_file_error());
    return;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle_, &info)) {
    outcome_ = failed(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    return;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    outcome_ = failed(std::make_error_code(std::errc::is_a_directory));
    return;
  }
  size_ = (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

RegularFile::~RegularFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

std::optional<std::size_t> RegularFile::read_some(char* into, std::size_t count, std::error_code& error) {
  DWORD got = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
  if (!ReadFile(handle_, into, chunk, &got, nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF) return 0;
    error.assign(static_cast<int>(code), std::system_category());
    return std::nullopt;
  }
  return got;
}

#else

RegularFile::RegularFile(const fs::path& path) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer; no terminal becomes the agent's either.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
      outcome_ = {FileRead::Status::Missing, {}, {}};
    } else {
      outcome_ = failed(std::error_code(err, std::generic_category()));
    }
    return;
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    outcome_ = failed(std::error_code(errno, std::generic_category()));
    return;
  }
  if (S_ISDIR(info.st_mode)) {
    outcome_ = failed(std::make_error_code(std::errc::is_a_directory));
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    outcome_ = failed(not_a_regular_file_error());
    return;
  }
  // A file on a network or FUSE file system could otherwise answer a read that must wait with EAGAIN.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags == -1 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    outcome_ = failed(std::error_code(errno, std::generic_category()));
    return;
  }
  size_ = static_cast<std::uintmax_t>(info.st_size);
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::size_t> RegularFile::read_some(char* into, std::size_t count, std::error_code& error) {
  for (;;) {
    const ssize_t got = ::read(fd_, into, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    error.assign(errno, std::generic_category());
    return std::nullopt;
  }
}

#endif

bool RegularFile::read(std::size_t limit, std::string& bytes, std::error_code& error) {
  // One byte more than the size at the open finds the end without growing the buffer; a file that grew
  // meanwhile is read on up to the limit.
  bytes.resize(size_ < limit ? static_cast<std::size_t>(size_) + 1 : limit);
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got >= limit) break;
      bytes.resize(std::min(limit, std::max<std::size_t>(2 * got, 64 * 1024)));
    }
    const std::optional<std::size_t> count = read_some(bytes.data() + got, bytes.size() - got, error);
    if (!count) return false;
    if (*count == 0) break;
    got += *count;
  }
  bytes.resize(got);
  return true;
}

} // namespace

std::error_code not_a_regular_file_error() {
  static const FileErrorCategory category;
  return {1, category};
}

FileRead read_file(const fs::path& path, std::size_t max_bytes) {
  RegularFile file(path);
  if (!file.outcome().ok()) return file.outcome();
  const std::error_code too_large = std::make_error_code(std::errc::file_too_large);
  if (file.size() > max_bytes) return failed(too_large);
  FileRead read;
  // The byte past the limit tells a file that grew over it.
  const std::size_t limit = max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1;
  if (!file.read(limit, read.bytes, read.error)) return failed(read.error);
  if (read.bytes.size() > max_bytes) return failed(too_large);
  return read;
}

FileRead read_file_start(const fs::path& path, std::size_t count) {
  RegularFile file(path);
  if (!file.outcome().ok()) return file.outcome();
  FileRead read;
  if (!file.read(count, read.bytes, read.error)) return failed(read.error);
  return read;
}

std::string bytes_or_throw(FileRead read, const fs::path& path) {
  switch (read.status) {
  case FileRead::Status::Ok:
    break;
  case FileRead::Status::Missing:
    throw fs::filesystem_error("cannot open file", path, std::make_error_code(std::errc::no_such_file_or_directory));
  case FileRead::Status::Failed:
    throw fs::filesystem_error("cannot read file", path, read.error);
  }
  return std::move(read.bytes);
}

int write_to_descriptor(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
#ifdef _WIN32
    const unsigned chunk = bytes.size() > (1u << 20) ? (1u << 20) : static_cast<unsigned>(bytes.size());
    const int written = ::_write(fd, bytes.data(), chunk);
#else
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
#endif
    if (written < 0) {
      const int error = errno;
#ifndef _WIN32
      if (error == EINTR) continue;
#endif
      return error != 0 ? error : EIO;
    }
    if (written == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

std::optional<double> modification_time(const fs::path& path, std::error_code& error) {
  error.clear();
#ifdef _WIN32
  // A handle for the attributes alone is granted whatever sharing the file's other users asked for; the
  // backup flag lets it open folders too. CreateFileW follows links, as stat does.
  HANDLE handle =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error.assign(static_cast<int>(GetLastError()), std::system_category());
    return std::nullopt;
  }
  FILETIME written{};
  const bool ok = GetFileTime(handle, nullptr, nullptr, &written) != 0;
  if (!ok) error.assign(static_cast<int>(GetLastError()), std::system_category());
  CloseHandle(handle);
  if (!ok) return std::nullopt;
  // 100-nanosecond ticks since 1601-01-01, split into whole seconds and nanoseconds since 1970-01-01.
  constexpr long long kTicksPerSecond = 10000000;
  constexpr long long kUnixEpochTicks = 116444736000000000;
  const long long ticks =
      static_cast<long long>((static_cast<unsigned long long>(written.dwHighDateTime) << 32) | written.dwLowDateTime) -
      kUnixEpochTicks;
  long long seconds = ticks / kTicksPerSecond;
  long long rest = ticks % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  return static_cast<double>(seconds) + static_cast<double>(rest * 100) * 1e-9;
#else
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error.assign(errno, std::generic_category());
    return std::nullopt;
  }
  return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) * 1e-9;
#endif
}

} // namespace base
