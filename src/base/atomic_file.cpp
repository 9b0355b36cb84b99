#include "base/atomic_file.h"

#include "base/file.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <system_error>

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

fs::path temporary_beside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::string suffix = ".tmp-" + std::to_string(rd() % 1000000) + "-" + std::to_string(counter++);
  fs::path tmp = target;
  tmp += suffix;
  return tmp;
}

[[noreturn]] void fail(const std::string& what, const fs::path& path, int err) {
  throw fs::filesystem_error(what, path, std::error_code(err, std::generic_category()));
}

/// The permission bits of an existing target, so that its replacement keeps them; none when there is
/// no target yet (the new file then gets the usual ones). Windows keeps a file's attributes in the
/// replace itself.
std::optional<unsigned> kept_mode(const fs::path& target) {
#ifdef _WIN32
  (void)target;
  return std::nullopt;
#else
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<unsigned>(info.st_mode & 07777);
#endif
}

void write_all(const fs::path& path, std::string_view bytes, std::optional<unsigned> mode) {
  // fopen with "wb" never translates line ends; the caller decides them.
#ifdef _WIN32
  FILE* file = _wfopen(path.wstring().c_str(), L"wb");
#else
  FILE* file = std::fopen(path.c_str(), "wb");
#endif
  if (!file) fail("cannot create file", path, errno);
  size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
  int err = errno;
  bool ok = written == bytes.size() && std::fflush(file) == 0;
  if (ok) {
    // The bytes reach the disk before the rename makes them the file, so a crash leaves the old
    // content or the new one.
#ifdef _WIN32
    ok = _commit(_fileno(file)) == 0;
#else
    if (mode && ::fchmod(fileno(file), static_cast<mode_t>(*mode)) != 0) {
      err = errno;
      ok = false;
    } else {
      ok = ::fsync(fileno(file)) == 0;
    }
#endif
    if (!ok && err == 0) err = errno;
  } else if (err == 0) {
    err = EIO;
  }
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) fail("cannot write file", path, err == 0 ? EIO : err);
}

void replace_file(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
  // An existing file is replaced with ReplaceFileW, which gives the new content the old file's security
  // settings and creation time; its attributes (hidden, system...) go onto the new content beforehand,
  // whatever the replace itself carries over. A missing file is created by the rename alone.
  const std::wstring source = from.wstring();
  const std::wstring target = to.wstring();
  DWORD error = ERROR_FILE_NOT_FOUND;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    constexpr DWORD kKept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (attributes & kKept) SetFileAttributesW(source.c_str(), attributes & kKept);
    if (ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      return;
    }
    error = GetLastError();
  }
  // The target is not there (or vanished since the look): the rename creates it.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    error = GetLastError();
  }
  throw fs::filesystem_error("cannot replace file", from, to,
                             std::error_code(static_cast<int>(error), std::system_category()));
#else
  fs::rename(from, to);
#endif
}

} // namespace

void write_file_atomically(const fs::path& target, std::string_view bytes) {
  fs::path tmp = temporary_beside(target);
  try {
    write_all(tmp, bytes, kept_mode(target));
    replace_file(tmp, target);
  } catch (...) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    throw;
  }
}

void copy_keeping_time_stamps(const fs::path& from, const fs::path& to, std::size_t max_bytes) {
  write_file_atomically(to, bytes_or_throw(read_file(from, max_bytes), from));
#ifdef _WIN32
  fs::last_write_time(to, fs::last_write_time(from));
#else
  struct stat info {};
  if (::stat(from.c_str(), &info) != 0) fail("cannot read time stamps", from, errno);
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) fail("cannot set time stamps", to, errno);
#endif
}

} // namespace base
