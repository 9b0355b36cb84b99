#include "base/atomic_file.h"

#include "base/file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace base {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

/// The temporary file of one rewrite: the target's name, kTemporaryMark, a random number below 1000000,
/// "-" and the process's count of rewrites.
fs::path temporary_beside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::string suffix = std::string(kTemporaryMark) + std::to_string(rd() % 1000000) + "-" + std::to_string(counter++);
  fs::path tmp = target;
  tmp += suffix;
  return tmp;
}

/// Whether `rest` is what temporary_beside puts after the target's name: digits, "-", digits.
bool is_temporary_suffix(const fs::path::string_type& rest) {
  const auto is_digit = [](fs::path::value_type c) { return c >= '0' && c <= '9'; };
  const auto dash = rest.find(static_cast<fs::path::value_type>('-'));
  if (dash == fs::path::string_type::npos || dash == 0 || dash > 6 || dash + 1 == rest.size()) return false;
  return std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(dash), is_digit) &&
         std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(dash) + 1, rest.end(), is_digit);
}

/// Removes the temporary files of earlier rewrites of `target` that never took its name. Rewrites take
/// turns within the process, so none of them is still being written; what cannot be removed stays.
void remove_leftovers(const fs::path& target) {
  if (!target.has_filename()) return;
  fs::path first_part = target.filename();
  first_part += kTemporaryMark;
  const fs::path::string_type& prefix = first_part.native();
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path::string_type name = it->path().filename().native();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!is_temporary_suffix(name.substr(prefix.size()))) continue;
    std::error_code ignored;
    if (it->symlink_status(ignored).type() == fs::file_type::regular) fs::remove(it->path(), ignored);
  }
}

[[noreturn]] void fail(const std::string& what, const fs::path& path, int err) {
  throw fs::filesystem_error(what, path, std::error_code(err, std::generic_category()));
}

/// Throws what a plain write to an existing read-only `target` would meet. The rename alone would not
/// refuse it here: the folder's permissions rule a rename, not the file's.
void refuse_read_only(const fs::path& target) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (attributes & FILE_ATTRIBUTE_READONLY)) {
    throw fs::filesystem_error("cannot write file", target,
                               std::error_code(static_cast<int>(ERROR_ACCESS_DENIED), std::system_category()));
  }
#else
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // The super-user may write any file; one that nobody may write is read-only for it too, as on Windows.
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) fail("cannot write file", target, EACCES);
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    const int err = errno;
    if (err != ENOENT) fail("cannot write file", target, err);
  }
#endif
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

/// Writes `bytes` into the new file `path` and flushes them to the disk; a failure is reported for
/// `target`, the file the caller replaces. Every error number is taken right after the call that failed,
/// before the file is closed or removed, whose own calls may set another one: a full disk is reported as
/// "No space left on device", not as what an earlier call left behind.
void write_all(const fs::path& path, const fs::path& target, std::string_view bytes, std::optional<unsigned> mode) {
  // Binary mode on Windows: no line-end translation, the caller decides them.
#ifdef _WIN32
  const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
  if (fd < 0) {
    const int err = errno;
    fail("cannot create file", target, err);
  }
  int err = write_to_descriptor(fd, bytes);
  // The bytes reach the disk before the rename makes them the file, so a crash leaves the old content or
  // the new one.
#ifdef _WIN32
  (void)mode;
  if (err == 0 && ::_commit(fd) != 0) err = errno;
  if (::_close(fd) != 0 && err == 0) err = errno;
#else
  if (err == 0 && mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
#endif
  if (err != 0) fail("cannot write file", target, err);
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
  static std::mutex turns;
  const std::lock_guard<std::mutex> lock(turns);
  refuse_read_only(target);
  remove_leftovers(target);
  fs::path tmp = temporary_beside(target);
  try {
    write_all(tmp, target, bytes, kept_mode(target));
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
  if (::stat(from.c_str(), &info) != 0) {
    const int err = errno;
    fail("cannot read time stamps", from, err);
  }
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) {
    const int err = errno;
    fail("cannot set time stamps", to, err);
  }
#endif
}

void set_modification_time(const fs::path& path, std::time_t mtime) {
  std::error_code ignored;
  fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(mtime)), ignored);
}

} // namespace base
