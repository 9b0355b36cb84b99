// Writes small ZIP archives for the import tests, member by member, including ones no export would make.
#pragma once

#include "fakes/temp_folder.h"

#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fakes {

struct ZipMember {
  std::string name;
  std::string bytes;
  bool encrypted = false;
};

/// Writes `members` in this order to `path`; returns false (after a test failure) when libzip refuses,
/// except for encryption, which a libzip without crypto support cannot do: then returns false quietly.
inline bool write_zip(const std::filesystem::path& path, const std::vector<ZipMember>& members) {
  int error = 0;
  zip_t* archive = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    ADD_FAILURE() << "zip_open " << error;
    return false;
  }
  for (const ZipMember& member : members) {
    zip_source_t* source = zip_source_buffer(archive, member.bytes.data(), member.bytes.size(), 0);
    const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      ADD_FAILURE() << "zip_file_add " << member.name << ": " << zip_strerror(archive);
      zip_discard(archive);
      return false;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    if (member.encrypted &&
        zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "secret") != 0) {
      zip_discard(archive);
      return false;
    }
  }
  if (zip_close(archive) != 0) {
    ADD_FAILURE() << "zip_close: " << zip_strerror(archive);
    zip_discard(archive);
    return false;
  }
  return true;
}

/// Writes `members` as write_zip does, then renames every member called `placeholder` to `name` in the
/// archive's bytes (both of the same length): names no writer accepts, such as two members of one name.
inline bool write_zip_renaming(const std::filesystem::path& path, const std::vector<ZipMember>& members,
                               const std::string& placeholder, const std::string& name) {
  EXPECT_EQ(placeholder.size(), name.size());
  if (!write_zip(path, members)) return false;
  std::string bytes = fakes::file_bytes(path);
  for (size_t at = bytes.find(placeholder); at != std::string::npos; at = bytes.find(placeholder, at + name.size())) {
    bytes.replace(at, placeholder.size(), name);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return true;
}

/// The names, compression methods and contents of an archive's members, in order.
struct ZipEntry {
  std::string name;
  int compression = 0;
  std::string bytes;
  time_t mtime = 0;
};

inline std::vector<ZipEntry> read_zip(const std::filesystem::path& path) {
  std::vector<ZipEntry> entries;
  int error = 0;
  zip_t* archive = zip_open(path.string().c_str(), ZIP_RDONLY, &error);
  if (!archive) {
    ADD_FAILURE() << "zip_open " << error;
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    ZipEntry entry{stat.name, stat.comp_method, std::string(stat.size, '\0'), stat.mtime};
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    zip_fread(file, entry.bytes.data(), entry.bytes.size());
    zip_fclose(file);
    entries.push_back(std::move(entry));
  }
  zip_discard(archive);
  return entries;
}

} // namespace fakes
