#include "base/temp_file.h"

#include "base/file.h"

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace base {

namespace fs = std::filesystem;

namespace {

// The exclusive flag makes the call fail with EEXIST when the name is taken. On Windows the binary
// flag keeps LF from becoming CR LF; elsewhere 0600 gives access to the owner alone.
int open_exclusive(const fs::path& path) {
#ifdef _WIN32
  return ::_wopen(path.wstring().c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
#endif
}

int close_file(int fd) {
#ifdef _WIN32
  return ::_close(fd);
#else
  return ::close(fd);
#endif
}

} // namespace

std::string random_name_part() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  // The range is inclusive and sizeof counts the terminating zero: 37 - 2 = 35 is the index of the
  // last of 36 characters.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 2);
  std::string out;
  for (int i = 0; i < 12; ++i) out += kAlphabet[pick(device)];
  return out;
}

fs::path unused_path_beside(const fs::path& target, std::string_view infix) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = target;
    candidate += std::string(infix) + random_name_part();
    std::error_code error;
    if (!fs::exists(candidate, error)) return candidate;
  }
  throw fs::filesystem_error("no free temporary name beside", target, std::make_error_code(std::errc::file_exists));
}

TemporaryFolder::TemporaryFolder(const fs::path& parent, std::string_view prefix) {
  fs::create_directories(parent);
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = parent / (std::string(prefix) + random_name_part());
    // False, without an error, when something exists under the name already: draw another one.
    if (fs::create_directory(path_)) return;
  }
  throw fs::filesystem_error("cannot create a new folder in", parent, std::make_error_code(std::errc::file_exists));
}

TemporaryFolder::~TemporaryFolder() {
  // A destructor must not throw, so a failed removal goes unreported.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path write_new_file(const fs::path& folder, std::string_view prefix, std::string_view suffix,
                        std::string_view bytes) {
  for (int attempt = 0;; ++attempt) {
    fs::path path = folder / (std::string(prefix) + random_name_part() + std::string(suffix));
    const int fd = open_exclusive(path);
    if (fd < 0) {
      const int error = errno;
      // A name that exists already: draw another one.
      if (error == EEXIST && attempt < 100) continue;
      throw fs::filesystem_error("cannot create a new file in", folder,
                                 std::error_code(error, std::generic_category()));
    }
    // Each error number is taken right after its call: the removal below may set another one.
    int error = write_to_descriptor(fd, bytes);
    if (close_file(fd) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) {
      std::error_code ignored;
      fs::remove(path, ignored);
      throw fs::filesystem_error("cannot write file", path, std::error_code(error, std::generic_category()));
    }
    return path;
  }
}

} // namespace base
