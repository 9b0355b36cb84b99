#include "base/atomic_file.h"

#include "base/file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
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

void write_all(const fs::path& path, std::string_view bytes) {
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
#ifndef _WIN32
    ok = ::fsync(fileno(file)) == 0;
    if (!ok) err = errno;
#endif
  } else if (err == 0) {
    err = EIO;
  }
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) fail("cannot write file", path, err);
}

void replace_file(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
  if (!MoveFileExW(from.wstring().c_str(), to.wstring().c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw fs::filesystem_error("cannot replace file", from, to,
                               std::error_code(static_cast<int>(GetLastError()), std::system_category()));
  }
#else
  fs::rename(from, to);
#endif
}

} // namespace

void write_file_atomically(const fs::path& target, std::string_view bytes) {
  fs::path tmp = temporary_beside(target);
  try {
    write_all(tmp, bytes);
    replace_file(tmp, target);
  } catch (...) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    throw;
  }
}

void copy_keeping_time_stamps(const fs::path& from, const fs::path& to) {
  FileRead source = read_file(from);
  if (source.status == FileRead::Status::Missing) {
    fail("cannot open file", from, ENOENT);
  }
  if (!source.ok()) throw fs::filesystem_error("cannot read file", from, source.error);
  write_file_atomically(to, source.bytes);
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
