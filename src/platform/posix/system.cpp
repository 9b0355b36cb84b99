// platform::System on Linux and other POSIX systems, apart from child processes and sockets. Real
// throughout: the agent takes the "other systems" branches here, and the child-process code is the same
// the agent uses for its own commands.
#include "platform/posix/internal.h"

#include "base/text.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string read_first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return base::trim(line);
}

// The first adapter other than the loopback one, in the order of their names, with a 12-digit address
// that is not all zeros.
std::optional<std::uint64_t> adapter_address() {
  std::error_code ec;
  std::vector<fs::path> adapters;
  for (const auto& entry : fs::directory_iterator("/sys/class/net", ec)) adapters.push_back(entry.path());
  std::sort(adapters.begin(), adapters.end());
  for (const auto& adapter : adapters) {
    if (adapter.filename() == "lo") continue;
    std::string text = read_first_line(adapter / "address");
    std::string hex;
    for (char c : text) {
      if (c != ':') hex += c;
    }
    if (hex.size() != 12) continue;
    char* end = nullptr;
    std::uint64_t value = std::strtoull(hex.c_str(), &end, 16);
    if (end && *end == '\0' && value != 0) return value;
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> PosixSystem::getenv(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<RegistryValue> PosixSystem::read_registry(RegistryHive, const std::string&, const std::string&) {
  return std::nullopt;
}

std::string PosixSystem::host_name() const {
  utsname info{};
  if (::uname(&info) != 0) return {};
  return info.nodename;
}

std::string PosixSystem::machine_architecture() const {
  utsname info{};
  if (::uname(&info) != 0) return {};
  return info.machine;
}

std::string PosixSystem::processor_text() const {
  // Linux names no processor the way Windows does; like uname -p, the architecture stands in.
  return machine_architecture();
}

std::string PosixSystem::platform_text() const {
  utsname info{};
  if (::uname(&info) != 0) return {};
  return std::string(info.sysname) + "-" + info.release + "-" + info.machine;
}

std::uint64_t PosixSystem::mac_address() const {
  static const std::uint64_t address = adapter_address().value_or(random_mac_address());
  return address;
}

bool PosixSystem::lower_window_to_bottom(std::uintptr_t) { return false; }
std::optional<bool> PosixSystem::is_key_down(int) const { return std::nullopt; }
std::optional<std::string> PosixSystem::file_version(const fs::path&) const { return std::nullopt; }
bool PosixSystem::set_app_user_model_id(const std::string&) { return false; }
// No file-system redirection here: nothing to switch off or back on.
std::optional<std::uintptr_t> PosixSystem::disable_fs_redirection() { return std::nullopt; }
void PosixSystem::revert_fs_redirection(std::uintptr_t) {}
std::optional<UiLanguageResult> PosixSystem::ui_language() const { return std::nullopt; }

std::optional<std::string> PosixSystem::process_locale() const {
  // The variables in the order the C library weighs them; "C" and "POSIX" name no language.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE"}) {
    auto value = getenv(name);
    if (!value || value->empty()) continue;
    std::string locale = *value;
    if (std::string_view(name) == "LANGUAGE") locale = locale.substr(0, locale.find(':'));
    locale = locale.substr(0, locale.find('.'));
    locale = locale.substr(0, locale.find('@'));
    if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
    return locale;
  }
  return std::nullopt;
}

bool PosixSystem::open_url(const std::string& url) {
  try {
    start({"xdg-open", url}, StartOptions{});
    return true;
  } catch (const ProcessError&) {
    return false;
  }
}

fs::path PosixSystem::executable_path() const {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

fs::path PosixSystem::home_dir() const {
  if (auto home = getenv("HOME"); home && !home->empty()) return *home;
  if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

fs::path PosixSystem::temp_dir() const {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : tmp;
}

std::unique_ptr<System> make_system() { return std::make_unique<PosixSystem>(); }

} // namespace platform
