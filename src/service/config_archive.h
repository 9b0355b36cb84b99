// The configuration archive: a ZIP file that carries the configuration file and the user logo from one
// booth to another. The export writes it; the import reads it back without ever writing a member under a
// name the archive chose: members are found by index, read into memory up to a fixed size, and handed to
// the caller, who stores them under fixed file names.
//
// Thread rule: plain functions over files and values; any thread.
#pragma once

#include "base/ini.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace service {

/// Member name of the configuration file in the archive.
inline constexpr std::string_view ARCHIVE_CONFIG_MEMBER = "agent_config.ini";
/// The largest configuration member the import reads (decompressed): what the configuration load reads.
inline constexpr std::uint64_t MAX_ARCHIVE_CONFIG_BYTES = base::MAX_INI_FILE_BYTES;
/// The largest logo member the import reads (decompressed).
inline constexpr std::uint64_t MAX_ARCHIVE_LOGO_BYTES = 20u << 20;

/// The archive cannot be written or read as a configuration archive; what() says why.
class ArchiveError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// The archive is a readable ZIP file but holds no configuration member at its top level.
class ArchiveIncomplete : public ArchiveError {
public:
  using ArchiveError::ArchiveError;
};

/// Writes the archive at `destination`: the file `config_file` as "agent_config.ini", then, when
/// `logo_file` is given and exists, that file under `logo_member`; both deflated, each with its file's
/// modification time, no folder entries. The archive is written to a temporary file beside `destination`
/// and renamed over it only when complete, so a failure leaves `destination` as it was and nothing
/// behind. Throws ArchiveError.
void export_configuration_archive(const std::filesystem::path& destination, const std::filesystem::path& config_file,
                                  const std::optional<std::filesystem::path>& logo_file, std::string_view logo_member);

/// One member as read from an archive.
struct ArchiveMember {
  std::string bytes;
  /// The member's modification time, when the archive records one.
  std::optional<std::time_t> mtime;
};

/// What an import takes from an archive.
struct ConfigurationArchiveContents {
  ArchiveMember config;
  std::optional<ArchiveMember> logo;
};

/// Reads the configuration member (name "agent_config.ini" up to case) and the logo member (name
/// `logo_member` up to case) of the archive at `archive`. Only top-level names match; of two members
/// whose names are equal up to case the later one in the archive counts; every other member is ignored.
/// Throws ArchiveIncomplete without a configuration member, and ArchiveError when the file is no readable
/// ZIP archive, a chosen member is encrypted, does not decompress, or grows beyond its limit
/// (MAX_ARCHIVE_CONFIG_BYTES, MAX_ARCHIVE_LOGO_BYTES).
ConfigurationArchiveContents read_configuration_archive(const std::filesystem::path& archive,
                                                        std::string_view logo_member);

/// Throws ArchiveError, with the reader's reason, when `bytes` is no configuration file the agent's load
/// reads as it is: text that is not UTF-8, not a well-formed INI document (read by the load's own reader),
/// or without a [settings] section.
void validate_configuration_text(std::string_view bytes);

/// What the import transaction needs of the agent.
struct ConfigurationImportSteps {
  /// The logo's member name in the archive and its stored place.
  std::string logo_member;
  std::filesystem::path logo_storage_path;
  /// The most bytes of the stored logo that are read to put it back.
  std::size_t logo_max_bytes = 0;
  /// The folder in which a folder of its own holds the archive's logo while `logo_refusal` checks it.
  std::filesystem::path temp_root;
  /// Why the logo file at the path cannot be used; none when it can.
  std::function<std::optional<std::string>(const std::filesystem::path&)> logo_refusal;
  /// Completes the configuration member as the load will once it is stored, and refuses (throws) what
  /// could not be stored so that the next start reads it back; changes nothing. Runs before anything is
  /// replaced.
  std::function<void(const ArchiveMember&)> prepare_config;
  /// Stores what `prepare_config` made of the member as the configuration file and makes it the live
  /// settings in one step; throws, leaving the file and the live settings as they were, when that fails.
  std::function<void()> import_config;
};

/// Imports the archive at `archive`: reads it, checks and prepares the configuration and checks the logo,
/// stores the logo (with its modification time), then has the configuration imported; when that fails, the logo
/// that was stored before is put back (or the new one removed) and the failure passes on. Nothing is
/// replaced before everything was read and checked. Returns whether a logo was stored. Throws
/// ArchiveIncomplete without a configuration member, ArchiveError, the logo's refusal as
/// std::runtime_error, and every failure of `prepare_config`, of storing or of `import_config`.
bool import_configuration_archive(const std::filesystem::path& archive, const ConfigurationImportSteps& steps);

} // namespace service
