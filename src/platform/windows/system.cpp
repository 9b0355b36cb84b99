// platform::System on Windows apart from child processes: the environment, the registry, host facts,
// the window and key calls, file version resources, languages and places.
#include "platform/windows/internal.h"

#include "base/text.h"

#include <winsock2.h>
#include <iphlpapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace fs = std::filesystem;

namespace windows {

std::wstring system_folder() {
  wchar_t buffer[MAX_PATH];
  UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return L"C:\\Windows\\System32";
  return std::wstring(buffer, length);
}

namespace {

class RegistryKey {
public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

private:
  HKEY key_ = nullptr;
};

std::optional<RegistryValue> read_registry_value(RegistryHive hive, const std::string& key,
                                                 const std::string& value_name) {
  HKEY root = hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  RegistryKey opened;
  if (RegOpenKeyExW(root, widen(key).c_str(), 0, KEY_READ, opened.out()) != ERROR_SUCCESS) return std::nullopt;

  std::wstring wide_name = widen(value_name);
  std::vector<BYTE> data(256);
  DWORD type = REG_NONE;
  while (true) {
    auto size = static_cast<DWORD>(data.size());
    LSTATUS rc = RegQueryValueExW(opened.get(), wide_name.c_str(), nullptr, &type, data.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      data.resize(size + sizeof(wchar_t));
      continue;
    }
    if (rc != ERROR_SUCCESS) return std::nullopt;
    data.resize(size);
    break;
  }

  RegistryValue value;
  switch (type) {
  case REG_SZ:
  case REG_EXPAND_SZ: {
    // Stored texts usually end in one or more NULs, and need not: the text ends at the first.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    value.type = RegistryValue::Type::String;
    value.text = narrow(until_nul(text.data(), text.size()));
    break;
  }
  case REG_DWORD:
    if (data.size() >= 4) {
      std::uint32_t number = 0;
      std::memcpy(&number, data.data(), 4);
      value.type = RegistryValue::Type::Number;
      value.number = number;
    }
    break;
  case REG_QWORD:
    if (data.size() >= 8) {
      std::uint64_t number = 0;
      std::memcpy(&number, data.data(), 8);
      value.type = RegistryValue::Type::Number;
      value.number = number;
    }
    break;
  default:
    break;
  }
  return value;
}

// The first adapter with a 6-byte hardware address that is not the loopback one, in the order the
// system lists them.
std::optional<std::uint64_t> adapter_address() {
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    rc = GetAdaptersAddresses(
        AF_UNSPEC, GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) return std::nullopt;
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
    if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK || adapter->PhysicalAddressLength != 6) continue;
    std::uint64_t value = 0;
    for (ULONG i = 0; i < 6; ++i) value = (value << 8) | adapter->PhysicalAddress[i];
    if (value != 0) return value;
  }
  return std::nullopt;
}

// The release name the way Windows names its versions ("10", "11", "8.1", "2019Server").
std::string release_name(const OSVERSIONINFOEXW& version) {
  const DWORD major = version.dwMajorVersion;
  const DWORD minor = version.dwMinorVersion;
  const DWORD build = version.dwBuildNumber;
  if (version.wProductType != VER_NT_WORKSTATION) {
    if (major == 10 && minor == 0) {
      if (build >= 20348) return "2022Server";
      if (build >= 17763) return "2019Server";
      return "2016Server";
    }
    if (major == 6 && minor == 3) return "2012ServerR2";
    if (major == 6 && minor == 2) return "2012Server";
    if (major == 6 && minor == 1) return "2008ServerR2";
    if (major == 6 && minor == 0) return "2008Server";
  } else {
    if (major == 10 && minor == 0) return build >= 22000 ? "11" : "10";
    if (major == 6 && minor == 3) return "8.1";
    if (major == 6 && minor == 2) return "8";
    if (major == 6 && minor == 1) return "7";
    if (major == 6 && minor == 0) return "Vista";
  }
  return std::to_string(major) + "." + std::to_string(minor);
}

} // namespace
} // namespace windows

using namespace windows;

std::optional<std::string> WindowsSystem::getenv(std::string_view name) const {
  std::wstring wide_name = widen(name);
  std::vector<wchar_t> buffer(256);
  while (true) {
    SetLastError(ERROR_SUCCESS);
    DWORD length = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string(); // set, and empty
    }
    if (length < buffer.size()) return narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(length); // the answer was the size needed, terminating NUL included
  }
}

std::optional<RegistryValue> WindowsSystem::read_registry(RegistryHive hive, const std::string& key,
                                                          const std::string& value_name) {
  return read_registry_value(hive, key, value_name);
}

std::string WindowsSystem::host_name() const {
  // The DNS host name, in the letter case it was set in (the NetBIOS name is upper-cased and cut to 15
  // characters); the NetBIOS name only where the DNS name cannot be had.
  for (COMPUTER_NAME_FORMAT format : {ComputerNameDnsHostname, ComputerNameNetBIOS}) {
    DWORD size = 0;
    GetComputerNameExW(format, nullptr, &size);
    if (size == 0) continue;
    std::vector<wchar_t> buffer(size + 1);
    size = static_cast<DWORD>(buffer.size());
    if (GetComputerNameExW(format, buffer.data(), &size) && size > 0) {
      return narrow(std::wstring_view(buffer.data(), size));
    }
  }
  return {};
}

std::string WindowsSystem::machine_architecture() const {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
  case PROCESSOR_ARCHITECTURE_AMD64:
    return "AMD64";
  case PROCESSOR_ARCHITECTURE_INTEL:
    return "x86";
  case PROCESSOR_ARCHITECTURE_ARM64:
    return "ARM64";
  case PROCESSOR_ARCHITECTURE_ARM:
    return "ARM";
  case PROCESSOR_ARCHITECTURE_IA64:
    return "IA64";
  default:
    break;
  }
  // An architecture newer than this program: the system's own name for it.
  if (auto value = getenv("PROCESSOR_ARCHITEW6432"); value && !value->empty()) return *value;
  return getenv("PROCESSOR_ARCHITECTURE").value_or("");
}

std::string WindowsSystem::processor_text() const {
  if (auto value = getenv("PROCESSOR_IDENTIFIER"); value && !value->empty()) return *value;
  const std::string key = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
  auto identifier = read_registry_value(RegistryHive::LocalMachine, key, "Identifier");
  if (!identifier || identifier->type != RegistryValue::Type::String) return {};
  auto vendor = read_registry_value(RegistryHive::LocalMachine, key, "VendorIdentifier");
  std::string text = base::trim(identifier->text);
  if (vendor && vendor->type == RegistryValue::Type::String && !base::trim(vendor->text).empty()) {
    text += ", " + base::trim(vendor->text);
  }
  return text;
}

std::string WindowsSystem::platform_text() const {
  // GetVersionExW reports the version the program was marked for, not the running one; RtlGetVersion
  // tells the truth and exists on every Windows there is, looked up at run time all the same.
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto rtl_get_version = lookup_function<RtlGetVersionFunction>(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!rtl_get_version || rtl_get_version(reinterpret_cast<OSVERSIONINFOW*>(&version)) != 0) return "Windows";
  return "Windows-" + release_name(version) + "-" + std::to_string(version.dwMajorVersion) + "." +
         std::to_string(version.dwMinorVersion) + "." + std::to_string(version.dwBuildNumber) + "-SP" +
         std::to_string(version.wServicePackMajor);
}

std::uint64_t WindowsSystem::mac_address() const {
  static const std::uint64_t address = adapter_address().value_or(random_mac_address());
  return address;
}

bool WindowsSystem::lower_window_to_bottom(std::uintptr_t native_window) {
  constexpr UINT flags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE; // 0x0013
  static_assert(flags == 0x0013);
  // The call exists here; whether it moved the window is not looked at (true means it was made).
  SetWindowPos(reinterpret_cast<HWND>(native_window), HWND_BOTTOM, 0, 0, 0, 0, flags);
  return true;
}

std::optional<bool> WindowsSystem::is_key_down(int virtual_key) const {
  return (static_cast<unsigned short>(GetAsyncKeyState(virtual_key)) & 0x8000) != 0;
}

std::optional<std::string> WindowsSystem::file_version(const fs::path& file) const {
  std::wstring name = file.wstring();
  DWORD unused = 0;
  DWORD size = GetFileVersionInfoSizeW(name.c_str(), &unused);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(name.c_str(), 0, size, data.data())) return std::nullopt;
  void* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", &fixed, &length) || !fixed) return std::nullopt;
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

bool WindowsSystem::set_app_user_model_id(const std::string& id) {
  // Looked up at run time: older systems lack the call, and then there is nothing to set.
  HMODULE shell = GetModuleHandleW(L"shell32.dll");
  if (!shell) shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  using SetIdFunction = HRESULT(WINAPI*)(PCWSTR);
  auto set_id = lookup_function<SetIdFunction>(shell, "SetCurrentProcessExplicitAppUserModelID");
  if (!set_id) return false;
  return SUCCEEDED(set_id(widen(id).c_str()));
}

namespace {

using DisableRedirectionFunction = BOOL(WINAPI*)(PVOID*);
using RevertRedirectionFunction = BOOL(WINAPI*)(PVOID);

// Both calls, looked up anew each time: a system without them simply has no redirection to switch.
std::pair<DisableRedirectionFunction, RevertRedirectionFunction> redirection_functions() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return {lookup_function<DisableRedirectionFunction>(kernel, "Wow64DisableWow64FsRedirection"),
          lookup_function<RevertRedirectionFunction>(kernel, "Wow64RevertWow64FsRedirection")};
}

} // namespace

std::optional<std::uintptr_t> WindowsSystem::disable_fs_redirection() {
  auto [disable, revert] = redirection_functions();
  // Without its partner the redirection could not be switched back on: then it is not switched off.
  if (!disable || !revert) return std::nullopt;
  PVOID saved = nullptr;
  if (!disable(&saved)) return std::nullopt;
  return reinterpret_cast<std::uintptr_t>(saved);
}

void WindowsSystem::revert_fs_redirection(std::uintptr_t saved_state) {
  RevertRedirectionFunction revert = redirection_functions().second;
  if (revert) revert(reinterpret_cast<PVOID>(saved_state));
}

std::optional<UiLanguageResult> WindowsSystem::ui_language() const {
  constexpr int kLocaleNameMaxLength = 85; // LOCALE_NAME_MAX_LENGTH, terminating NUL included
  wchar_t buffer[kLocaleNameMaxLength] = {};
  LANGID language = GetUserDefaultUILanguage();
  UiLanguageResult result;
  int written = LCIDToLocaleName(static_cast<LCID>(language), buffer, kLocaleNameMaxLength, 0);
  if (written > 0) {
    result.locale_name = narrow(until_nul(buffer, kLocaleNameMaxLength));
  } else {
    result.error_code = GetLastError();
  }
  return result;
}

std::optional<std::string> WindowsSystem::process_locale() const {
  // Language and territory of the user's default locale joined by "_", as "de_DE": the ISO codes, so a
  // locale name with a script part (sr-Latn-RS) still gives language_territory.
  wchar_t language[LOCALE_NAME_MAX_LENGTH] = {};
  wchar_t territory[LOCALE_NAME_MAX_LENGTH] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SISO639LANGNAME, language, LOCALE_NAME_MAX_LENGTH) > 1 &&
      GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, territory, LOCALE_NAME_MAX_LENGTH) > 1) {
    return narrow(until_nul(language, LOCALE_NAME_MAX_LENGTH)) + "_" +
           narrow(until_nul(territory, LOCALE_NAME_MAX_LENGTH));
  }
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) <= 1) return std::nullopt;
  std::string text = narrow(until_nul(name, LOCALE_NAME_MAX_LENGTH));
  std::replace(text.begin(), text.end(), '-', '_');
  return text;
}

bool WindowsSystem::open_url(const std::string& url) {
  HINSTANCE result = ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32; // values up to 32 are error codes
}

fs::path WindowsSystem::executable_path() const {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return fs::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2); // cut off: try a larger buffer
  }
}

fs::path WindowsSystem::home_dir() const {
  if (auto profile = getenv("USERPROFILE"); profile && !profile->empty()) return fs::path(widen(*profile));
  auto drive = getenv("HOMEDRIVE");
  auto path = getenv("HOMEPATH");
  if (drive && path && !path->empty()) return fs::path(widen(*drive + *path));
  return temp_dir();
}

fs::path WindowsSystem::system_folder() const { return fs::path(windows::system_folder()); }

fs::path WindowsSystem::temp_dir() const {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return fs::path(L"C:\\Windows\\Temp");
  std::wstring folder(buffer, length);
  // "C:\Users\x\AppData\Local\Temp\" without its closing separator; a drive root keeps it.
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return fs::path(folder);
}

std::unique_ptr<System> make_system() { return std::make_unique<WindowsSystem>(); }

} // namespace platform
