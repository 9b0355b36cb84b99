/*
 * Turns facts about the machine into a short code by collecting them as an ordered list of
 * strings, joining the list and hashing it. get_hardware_fingerprint prefers the cached code, then
 * the stored setting, and gathers facts only when both are empty. A fact that cannot be read is
 * left out instead of raising an error, so a failed or timed-out wmic query yields a different
 * code. The order, trimming and letter case of the values all feed the digest, so changing any of
 * them changes the code a machine gets.
 */
#include "reporting/setup_code.h"

#include "platform/power_command.h"

#include "base/crypto.h"
#include "base/text.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>

namespace reporting {

namespace {

// Applies to each wmic run separately, so the three serial-number queries can together block for
// about six seconds.
constexpr auto kWmicTimeout = std::chrono::seconds(2);

// Dropping empty facts here keeps empty fields out of the hashed text: "a", "" and "b" are later
// joined as "a|b", not "a||b".
void append_if_not_empty(std::vector<std::string>& values, std::string value) {
  if (!value.empty()) values.push_back(std::move(value));
}

void append_all(std::vector<std::string>& values, const std::vector<std::string>& more) {
  for (const auto& value : more) append_if_not_empty(values, value);
}

void append_serial_numbers(std::vector<std::string>& values, platform::System& system) {
  append_all(values, _wmic_query(system, {"bios", "get", "serialnumber"}));
  append_all(values, _wmic_query(system, {"baseboard", "get", "serialnumber"}));
  append_all(values, _wmic_query(system, {"diskdrive", "get", "serialnumber"}));
}

// Pads with zeros to at least 12 digits, so 0x1A2B3C becomes "0000001A2B3C". Address 0 still gives
// twelve zeros, which means the legacy list always has at least this entry.
std::string mac_hex(std::uint64_t mac) {
  char text[32];
  std::snprintf(text, sizeof text, "%012" PRIX64, mac);
  return text;
}

} // namespace

// Hands out a copy made under the lock, so a later set() cannot change what the caller holds.
std::optional<std::string> HardwareFingerprintCache::get() const {
  std::lock_guard lock(mutex_);
  return code_;
}

void HardwareFingerprintCache::set(std::string code) {
  std::lock_guard lock(mutex_);
  code_ = std::move(code);
}

std::string _read_machine_guid(platform::System& system) {
  if (!system.is_windows()) return "";
  auto value =
      system.read_registry(platform::RegistryHive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid");
  if (!value || value->type != platform::RegistryValue::Type::String) return "";
  return base::trim(value->text);
}

std::vector<std::string> parse_wmic_listing(std::string_view output) {
  // Through a pipe wmic ends its lines with "\r\r\n", so both characters end a line.
  std::vector<std::string> lines;
  size_t start = 0;
  // The "<=" allows a last pass with start equal to the size, where substr still accepts the
  // position and gives an empty line that is dropped; start then moves past the end.
  // "SerialNumber\r\r\nAB1\r\r\n" gives the lines "SerialNumber" and "AB1", and so the single
  // value "AB1".
  while (start <= output.size()) {
    size_t stop = output.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) stop = output.size();
    std::string line = base::trim(output.substr(start, stop - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = stop + 1;
  }
  if (lines.empty()) return {};
  const std::string header = base::to_lower_ascii(lines.front());
  std::vector<std::string> values;
  for (size_t i = 1; i < lines.size(); ++i) {
    // Only repeats of the header are skipped; equal values stay, each with its own place in the
    // hashed text.
    if (base::to_lower_ascii(lines[i]) != header) values.push_back(lines[i]);
  }
  return values;
}

std::vector<std::string> _wmic_query(platform::System& system, const std::vector<std::string>& args) {
  if (!system.is_windows()) return {};
  // By its full path, never through the search order (it lives in the system folder's "wbem").
  std::vector<std::string> argv{platform::system_tool_path(system, "wbem\\wmic.exe")};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::RunOptions options;
  options.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kWmicTimeout);
  options.decoding = platform::Decoding::Ansi;
  // wmic has always run with its console window allowed; the code does not depend on it.
  options.hide_window = false;
  options.capture_stderr = true;
  platform::RunResult result;
  try {
    result = system.run(argv, options);
  } catch (const platform::ProcessError&) {
    return {}; // not installed, not startable, or timed out (the child has been ended)
  }
  // Output of a failed run is discarded, so error text cannot enter the fingerprint as if it were
  // a serial number.
  if (result.exit_code != 0) return {};
  return parse_wmic_listing(result.out);
}

std::vector<std::string> _collect_hardware_fingerprint_values_stable(platform::System& system) {
  std::vector<std::string> values;
  append_if_not_empty(values, _read_machine_guid(system));
  append_if_not_empty(values, system.machine_architecture());
  append_if_not_empty(values, system.getenv("PROCESSOR_IDENTIFIER").value_or(""));
  append_serial_numbers(values, system);
  return values;
}

std::vector<std::string> _collect_hardware_fingerprint_values_legacy(platform::System& system) {
  std::vector<std::string> values;
  append_if_not_empty(values, system.host_name());
  append_if_not_empty(values, system.machine_architecture());
  append_if_not_empty(values, system.processor_text());
  append_if_not_empty(values, system.platform_text());
  append_if_not_empty(values, system.getenv("COMPUTERNAME").value_or(""));
  append_if_not_empty(values, system.getenv("PROCESSOR_IDENTIFIER").value_or(""));
  append_if_not_empty(values, mac_hex(system.mac_address()));
  append_serial_numbers(values, system);
  return values;
}

std::string hardware_code_from_values(const std::vector<std::string>& values) {
  std::string joined;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) joined += '|';
    joined += values[i];
  }
  std::string digits = base::to_upper_ascii(base::sha256_hex(joined));
  // Uses 16 of the 64 hex digits, so the four substr calls stay within the text even when the
  // value list is empty.
  return "VLX-" + digits.substr(0, 4) + "-" + digits.substr(4, 4) + "-" + digits.substr(8, 4) + "-" +
         digits.substr(12, 4);
}

std::string _generate_hardware_code(platform::System& system, bool use_legacy_source) {
  std::vector<std::string> values = use_legacy_source ? _collect_hardware_fingerprint_values_legacy(system)
                                                      : _collect_hardware_fingerprint_values_stable(system);
  // Can only apply to the stable list, since the legacy one always contains the MAC text.
  if (values.empty()) values.push_back(std::to_string(system.mac_address()));
  return hardware_code_from_values(values);
}

std::string get_hardware_fingerprint(HardwareFingerprintCache& cache, const base::SettingsSection& settings,
                                     platform::System& system) {
  // An empty cached code counts as none. A filled cache wins over the settings, so a
  // `hardware_code` stored later is not picked up while the cache holds a code.
  if (auto cached = cache.get(); cached && !cached->empty()) return *cached;
  if (!settings.empty()) {
    std::string stored = base::trim(settings.get("hardware_code", ""));
    if (!stored.empty()) {
      cache.set(stored);
      return stored;
    }
  }
  // Two callers that get here at once compute the same code from the same facts; no lock is held meanwhile.
  std::string code = _generate_hardware_code(system, /*use_legacy_source=*/true);
  // Caching spares later callers the wmic runs and keeps the code steady even if a query would
  // answer differently next time.
  cache.set(code);
  return code;
}

} // namespace reporting
