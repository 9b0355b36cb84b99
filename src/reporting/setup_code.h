// The setup code that identifies one booth computer: "VLX-" and four groups of four upper-case hex digits,
// the start of a SHA-256 digest over facts of the machine (machine GUID, processor, wmic serial numbers).
// The functions are stateless and may block for seconds (three wmic runs); any thread. The code in use
// is cached in a HardwareFingerprintCache.
#pragma once

#include "base/settings_section.h"
#include "platform/system.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reporting {

/// The setup code in use for the life of the process. Any thread; guarded by `mutex_`.
class HardwareFingerprintCache {
public:
  /// The cached code; none until one is set.
  std::optional<std::string> get() const;
  void set(std::string code);

private:
  mutable std::mutex mutex_;
  std::optional<std::string> code_;
};

/// The machine GUID of the registry (local machine, SOFTWARE\Microsoft\Cryptography, MachineGuid) trimmed;
/// "" when not on Windows, missing, or not a text value.
std::string _read_machine_guid(platform::System& system);

/// Runs wmic.exe from the system folder with `args` (2-second time-out) and returns the values of its one-column
/// listing without the header; empty when not on Windows, when wmic is missing, fails, times out or exits with another
/// status.
std::vector<std::string> _wmic_query(platform::System& system, const std::vector<std::string>& args);

/// The values of a wmic one-column listing: lines trimmed, empty ones dropped, the first taken as the
/// header and every line equal to it (ignoring case) dropped.
std::vector<std::string> parse_wmic_listing(std::string_view output);

/// Machine GUID, architecture, PROCESSOR_IDENTIFIER, BIOS, baseboard and disk serials; no empty entries.
std::vector<std::string> _collect_hardware_fingerprint_values_stable(platform::System& system);

/// Host name, architecture, processor text, platform text, COMPUTERNAME, PROCESSOR_IDENTIFIER, the MAC
/// address as 12 upper-case hex digits, BIOS, baseboard and disk serials; no empty entries.
std::vector<std::string> _collect_hardware_fingerprint_values_legacy(platform::System& system);

/// The setup code of the joined values: "VLX-" and the first 16 upper-case hex digits of the SHA-256 digest
/// of the values joined by "|", in four groups of four.
std::string hardware_code_from_values(const std::vector<std::string>& values);

/// A freshly computed setup code from the legacy or the stable list; with an empty list, from the MAC
/// address written in decimal.
std::string _generate_hardware_code(platform::System& system, bool use_legacy_source);

/// The setup code in use: the cached one, else the stored `hardware_code` trimmed, else a generated
/// legacy code; the result is cached (never written to the settings). Never fails.
std::string get_hardware_fingerprint(HardwareFingerprintCache& cache, const base::SettingsSection& settings,
                                     platform::System& system);

} // namespace reporting
