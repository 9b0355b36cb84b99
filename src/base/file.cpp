#include "base/file.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace base {

namespace fs = std::filesystem;

namespace {

FileRead failed(std::error_code error) { return {FileRead::Status::Failed, {}, error}; }

// The errno value of a failed stream operation; some library paths fail without setting one.
std::error_code stream_error(int err) {
  return err != 0 ? std::error_code(err, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

} // namespace

FileRead read_file(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return {FileRead::Status::Missing, {}, {}};
  if (ec) return failed(ec);
  if (fs::is_directory(status)) return failed(std::make_error_code(std::errc::is_a_directory));

  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int err = errno;
    if (!fs::exists(path, ec) && !ec) return {FileRead::Status::Missing, {}, {}};
    return failed(stream_error(err));
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return failed(stream_error(errno));
  return {FileRead::Status::Ok, std::move(content).str(), {}};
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
