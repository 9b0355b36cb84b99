#include "service/config_archive.h"

#include "base/atomic_file.h"
#include "base/file.h"
#include "base/ini.h"
#include "base/path_text.h"
#include "base/temp_file.h"
#include "base/text.h"

#include <zip.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace service {

namespace fs = std::filesystem;

namespace {

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveCloser>;

struct MemberCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string open_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string archive_error_text(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

std::string read_whole_file(const fs::path& path, std::size_t max_bytes) {
  base::FileRead file = base::read_file(path, max_bytes);
  if (file.status == base::FileRead::Status::Missing) {
    throw ArchiveError(base::path_to_utf8(path) + ": file not found");
  }
  if (!file.ok()) throw ArchiveError(base::path_to_utf8(path) + ": " + file.error_text());
  return std::move(file.bytes);
}

std::time_t file_mtime(const fs::path& path) {
  std::error_code error;
  std::optional<double> seconds = base::modification_time(path, error);
  return seconds ? static_cast<std::time_t>(std::floor(*seconds)) : std::time(nullptr);
}

void add_member(zip_t* archive, const std::string& name, const std::string& bytes, std::time_t mtime) {
  zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
  if (!source) throw ArchiveError(archive_error_text(archive));
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    throw ArchiveError(archive_error_text(archive));
  }
  const auto member = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(archive, member, ZIP_CM_DEFLATE, 0) != 0 ||
      zip_file_set_mtime(archive, member, mtime, 0) != 0) {
    throw ArchiveError(archive_error_text(archive));
  }
}

/// Reads member `index` whole, refusing encryption and anything that grows beyond `limit` bytes.
ArchiveMember read_member(zip_t* archive, zip_uint64_t index, std::uint64_t limit, const std::string& name) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, index, 0, &stat) != 0) throw ArchiveError(name + ": " + archive_error_text(archive));
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
    throw ArchiveError(name + ": encrypted members are not accepted");
  }
  if ((stat.valid & ZIP_STAT_SIZE) && stat.size > limit) {
    throw ArchiveError(name + ": larger than " + std::to_string(limit) + " bytes");
  }
  std::unique_ptr<zip_file_t, MemberCloser> file(zip_fopen_index(archive, index, 0));
  if (!file) throw ArchiveError(name + ": " + archive_error_text(archive));

  ArchiveMember member;
  if ((stat.valid & ZIP_STAT_MTIME) && stat.mtime > 0) member.mtime = stat.mtime;
  // The recorded size may lie: the limit holds for what actually comes out.
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
    if (got < 0) throw ArchiveError(name + ": " + zip_error_strerror(zip_file_get_error(file.get())));
    if (got == 0) break;
    if (member.bytes.size() + static_cast<std::uint64_t>(got) > limit) {
      throw ArchiveError(name + ": larger than " + std::to_string(limit) + " bytes");
    }
    member.bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return member;
}

} // namespace

void export_configuration_archive(const fs::path& destination, const fs::path& config_file,
                                  const std::optional<fs::path>& logo_file, std::string_view logo_member) {
  // The members are read first: a file that cannot be read fails the export before anything is written.
  const std::string config_bytes = read_whole_file(config_file, MAX_ARCHIVE_CONFIG_BYTES);
  const std::time_t config_mtime = file_mtime(config_file);
  std::optional<std::string> logo_bytes;
  std::time_t logo_mtime = 0;
  std::error_code error;
  if (logo_file && fs::is_regular_file(*logo_file, error)) {
    logo_bytes = read_whole_file(*logo_file, MAX_ARCHIVE_LOGO_BYTES);
    logo_mtime = file_mtime(*logo_file);
  }

  const fs::path temporary = base::unused_path_beside(destination, ".part-");
  const std::string temporary_text = base::path_to_utf8(temporary);
  try {
    int code = 0;
    ArchiveHandle archive(zip_open(temporary_text.c_str(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!archive) throw ArchiveError(base::path_to_utf8(destination) + ": " + open_error_text(code));
    add_member(archive.get(), std::string(ARCHIVE_CONFIG_MEMBER), config_bytes, config_mtime);
    if (logo_bytes) add_member(archive.get(), std::string(logo_member), *logo_bytes, logo_mtime);
    if (zip_close(archive.get()) != 0) {
      throw ArchiveError(base::path_to_utf8(destination) + ": " + archive_error_text(archive.get()));
    }
    (void)archive.release();
    fs::rename(temporary, destination);
  } catch (const fs::filesystem_error& e) {
    fs::remove(temporary, error);
    throw ArchiveError(e.what());
  } catch (...) {
    fs::remove(temporary, error);
    throw;
  }
}

ConfigurationArchiveContents read_configuration_archive(const fs::path& archive_path, std::string_view logo_member) {
  const std::string path_text = base::path_to_utf8(archive_path);
  int code = 0;
  ArchiveHandle archive(zip_open(path_text.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  // The consistency check also refuses two members of exactly the same name; such an archive is read
  // without it, and the later of the two counts, as of names that differ in case.
  if (!archive && code == ZIP_ER_EXISTS) archive.reset(zip_open(path_text.c_str(), ZIP_RDONLY, &code));
  if (!archive) throw ArchiveError(open_error_text(code));

  // Lower-cased name to index, in the archive's order: of two names that differ only in case, the later wins.
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::map<std::string, zip_uint64_t> by_name;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (name) by_name[base::to_lower_ascii(name)] = static_cast<zip_uint64_t>(i);
  }

  const auto config = by_name.find(base::to_lower_ascii(ARCHIVE_CONFIG_MEMBER));
  if (config == by_name.end()) throw ArchiveIncomplete(std::string(ARCHIVE_CONFIG_MEMBER) + " missing");
  ConfigurationArchiveContents contents;
  contents.config = read_member(archive.get(), config->second, MAX_ARCHIVE_CONFIG_BYTES, config->first);
  const auto logo = by_name.find(base::to_lower_ascii(logo_member));
  if (logo != by_name.end()) {
    contents.logo = read_member(archive.get(), logo->second, MAX_ARCHIVE_LOGO_BYTES, logo->first);
  }
  return contents;
}

void validate_configuration_text(std::string_view bytes) {
  const std::string member(ARCHIVE_CONFIG_MEMBER);
  try {
    // Without its own [settings] section the load would give every setting its default.
    if (!base::IniDocument::parse(bytes).find("settings")) throw ArchiveError(member + ": no [settings] section");
  } catch (const base::IniError& e) {
    throw ArchiveError(member + ": " + e.what());
  }
}

namespace {

/// The content a file has now, to put back later: none when there is no file.
std::optional<std::string> current_content(const fs::path& path, std::size_t max_bytes) {
  base::FileRead file = base::read_file(path, max_bytes);
  if (file.status == base::FileRead::Status::Missing) return std::nullopt;
  if (!file.ok()) throw std::runtime_error(base::path_to_utf8(path) + ": " + file.error_text());
  return std::move(file.bytes);
}

void restore_file(const fs::path& path, const std::optional<std::string>& content) {
  std::error_code ignored;
  try {
    if (content) {
      base::write_file_atomically(path, *content);
    } else {
      fs::remove(path, ignored);
    }
  } catch (const std::exception&) {
    // Nothing more can be done here; the failure that led here reaches the caller.
  }
}

} // namespace

bool import_configuration_archive(const fs::path& archive, const ConfigurationImportSteps& steps) {
  // Everything is read and checked before anything is replaced.
  const ConfigurationArchiveContents contents = read_configuration_archive(archive, steps.logo_member);
  validate_configuration_text(contents.config.bytes);
  steps.prepare_config(contents.config);
  if (contents.logo) {
    base::TemporaryFolder temporary(steps.temp_root, "quorvel-import-");
    const fs::path extracted = temporary.path() / base::path_from_utf8(steps.logo_member);
    base::write_file_atomically(extracted, contents.logo->bytes);
    if (std::optional<std::string> refusal = steps.logo_refusal(extracted)) throw std::runtime_error(*refusal);
  }

  // The logo goes first: the configuration's copy, its load and the new live settings are one step
  // under the file's lock, and the load's boxes come after it.
  const std::optional<std::string> previous_logo =
      contents.logo ? current_content(steps.logo_storage_path, steps.logo_max_bytes) : std::optional<std::string>();
  if (contents.logo) {
    fs::create_directories(steps.logo_storage_path.parent_path());
    base::write_file_atomically(steps.logo_storage_path, contents.logo->bytes);
    if (contents.logo->mtime) base::set_modification_time(steps.logo_storage_path, *contents.logo->mtime);
  }
  try {
    steps.import_config();
  } catch (...) {
    if (contents.logo) restore_file(steps.logo_storage_path, previous_logo);
    throw;
  }
  return contents.logo.has_value();
}

} // namespace service
