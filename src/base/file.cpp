#include "base/file.h"

#include <cerrno>
#include <fstream>
#include <sstream>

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

} // namespace base
