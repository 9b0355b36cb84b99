// Everything of WindowsSystem but processes and sockets: the environment, file-system redirection, the
// registry, the version resource, languages, host facts, places and the window calls.
#include "windows_test.h"

#include <iostream>
#include <regex>

namespace windows_test {
namespace {

// The tests ask WindowsSystem one kind of question at a time and compare the answer with a value
// they set up themselves, with what Win32 reports directly, or with a pattern where the value
// differs from host to host. A missing variable, registry entry or version resource is expected as
// std::nullopt, which keeps it apart from an empty value. What the tests change outside their own
// memory is undone again: ScopedEnv holds the variables, the registry values sit under one key
// that is deleted before and after use, and the windows are destroyed at the end.
TEST_F(WindowsSystemTest, EnvironmentNamesMatchWithoutRegardToCase) {
  ScopedEnv set(L"QuorvelMixedCase", std::wstring(L"Wert \u00fc\u20ac"));
  ScopedEnv empty(L"QUORVEL_EMPTY", std::wstring());
  ScopedEnv unset(L"QUORVEL_UNSET", std::nullopt);
  EXPECT_EQ(system_.getenv("QUORVELMIXEDCASE"), "Wert \u00fc\u20ac");
  EXPECT_EQ(system_.getenv("quorvelmixedcase"), "Wert \u00fc\u20ac");
  EXPECT_EQ(system_.getenv("QUORVEL_EMPTY"), "");
  EXPECT_EQ(system_.getenv("QUORVEL_UNSET"), std::nullopt);

  // Longer than the first buffer the lookup tries.
  std::wstring long_value(5000, L'\u00e4');
  // 5000 characters plus the terminator need a buffer of 5001, so a lookup with a fixed smaller
  // buffer would cut the value or report it as missing.
  ScopedEnv big(L"QUORVEL_LONG", long_value);
  EXPECT_EQ(system_.getenv("quorvel_long"), platform::narrow(long_value));
}

// ---------------------------------------------------------------------------------------------------
// File-system redirection

TEST_F(WindowsSystemTest, RedirectionOfA64BitProcessIsANoOpOrRoundTrips) {
  // Starts as TRUE, so the FALSE expected below can only have come from the call.
  BOOL wow64 = TRUE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_FALSE(wow64) << "the test program is a 64-bit process";

  // A value is the state to hand back to revert_fs_redirection; none means nothing was switched,
  // and then nothing may be reverted.
  auto saved = system_.disable_fs_redirection();
  std::cout << "disable_fs_redirection: " << (saved ? "switched off, reverting" : "none (nothing to switch)")
            << std::endl;
  if (saved) system_.revert_fs_redirection(*saved);
  // Twice in a row gives the same answer: the first call left nothing switched.
  auto again = system_.disable_fs_redirection();
  EXPECT_EQ(again.has_value(), saved.has_value());
  if (again) system_.revert_fs_redirection(*again);

  // The system folder is seen as before, and programs still start from it.
  EXPECT_TRUE(fs::exists(fs::path(system_.getenv("WINDIR").value_or("C:\\windows")) / L"system32" / L"cmd.exe"));
  // The code 4 is chosen by the helper's own command, so it proves that the child was found and
  // ran after the switching.
  EXPECT_EQ(run_helper({"exit", "4"}).exit_code, 4);
}

// ---------------------------------------------------------------------------------------------------
// Registry

TEST_F(WindowsSystemTest, ReadsTheMachineGuid) {
  auto guid =
      system_.read_registry(platform::RegistryHive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid");
  // Ends the test here when the value is missing, because the lines below dereference the
  // optional.
  ASSERT_TRUE(guid.has_value());
  EXPECT_EQ(guid->type, platform::RegistryValue::Type::String);
  // The form is 8-4-4-4-12 hex digits; the {3} covers the three middle groups of four.
  EXPECT_TRUE(std::regex_match(guid->text, std::regex("[0-9a-fA-F]{8}-([0-9a-fA-F]{4}-){3}[0-9a-fA-F]{12}")))
      << guid->text;

  // A missing value in a key that exists and, below, a key that does not exist give the same
  // answer.
  EXPECT_EQ(
      system_.read_registry(platform::RegistryHive::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "NoSuchValue"),
      std::nullopt);
  EXPECT_EQ(system_.read_registry(platform::RegistryHive::LocalMachine, "SOFTWARE\\Quorvel\\NoSuchKey", "x"),
            std::nullopt);
}

// Writes one value for each case through the Win32 call, bypassing WindowsSystem, and then reads
// them all back through read_registry.
TEST_F(WindowsSystemTest, ReadsEachKindOfRegistryValue) {
  const wchar_t* key = L"Software\\QuorvelWindowsTest";
  // Clears what an aborted earlier run may have left, so that "Missing" is really missing.
  RegDeleteTreeW(HKEY_CURRENT_USER, key);
  auto set = [&](const wchar_t* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, type, data, size), ERROR_SUCCESS);
  };
  // sizeof counts 5 letters, the 2 written NULs and the literal's own terminator: 8 characters, 16
  // bytes. The reader must drop all three NULs.
  const wchar_t text[] = L"Gr\u00fc\u00dfe\0\0"; // stored with extra NULs
  set(L"Text", REG_SZ, text, sizeof text);
  // 6 bytes with no terminator, which the registry stores as they are; the reader must go by the
  // stored size and not look for a NUL.
  const wchar_t unterminated[] = {L'a', L'b', L'c'};
  set(L"Unterminated", REG_SZ, unterminated, sizeof unterminated);
  const wchar_t expand[] = L"%SystemRoot%\\x";
  set(L"Expand", REG_EXPAND_SZ, expand, sizeof expand);
  // The top bit is set, so a reader that went through a signed 32-bit number would return
  // 0xFFFFFFFFFEDCBA98.
  DWORD dword = 0xFEDCBA98;
  set(L"Dword", REG_DWORD, &dword, sizeof dword);
  std::uint64_t qword = 0x0123456789ABCDEFULL;
  set(L"Qword", REG_QWORD, &qword, sizeof qword);
  const unsigned char binary[] = {1, 2, 3};
  set(L"Binary", REG_BINARY, binary, sizeof binary);
  // With its terminator this takes 3001 * 2 = 6002 bytes, to catch a reader with a small fixed
  // buffer.
  std::wstring long_text(3000, L'z');
  set(L"Long", REG_SZ, long_text.c_str(), static_cast<DWORD>((long_text.size() + 1) * sizeof(wchar_t)));

  auto read = [&](const char* name) {
    return system_.read_registry(platform::RegistryHive::CurrentUser, "Software\\QuorvelWindowsTest", name);
  };
  using Type = platform::RegistryValue::Type;
  auto t = read("Text");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->type, Type::String);
  EXPECT_EQ(t->text, "Gr\u00fc\u00dfe");
  EXPECT_EQ(read("Unterminated")->text, "abc");
  EXPECT_EQ(read("Expand")->text, "%SystemRoot%\\x"); // not expanded
  EXPECT_EQ(read("Expand")->type, Type::String);
  EXPECT_EQ(read("Dword")->type, Type::Number);
  EXPECT_EQ(read("Dword")->number, 0xFEDCBA98u);
  EXPECT_EQ(read("Qword")->number, 0x0123456789ABCDEFULL);
  EXPECT_EQ(read("Binary")->type, Type::Other);
  EXPECT_EQ(read("Long")->text, std::string(3000, 'z'));
  EXPECT_EQ(read("Missing"), std::nullopt);
  RegDeleteTreeW(HKEY_CURRENT_USER, key);
}

// ---------------------------------------------------------------------------------------------------
// File version, languages, host facts, windows

TEST_F(WindowsSystemTest, FileVersionComesFromTheFixedVersionResource) {
  // All four parts are expected, the zero included.
  EXPECT_EQ(system_.file_version(test_dir() / L"qv_versioned.exe"), "1.2.0.5");
  EXPECT_EQ(system_.file_version(test_dir() / L"qv_helper.exe"), std::nullopt); // no resource
  EXPECT_EQ(system_.file_version(folder_ / L"missing.exe"), std::nullopt);
}

TEST_F(WindowsSystemTest, LanguagesHavePlausibleNames) {
  auto ui = system_.ui_language();
  ASSERT_TRUE(ui.has_value());
  ASSERT_TRUE(ui->locale_name.has_value()) << "error " << ui->error_code;
  // Matches names such as "en", "de-DE" or "zh-Hans-CN"; the actual language depends on the host.
  EXPECT_TRUE(std::regex_match(*ui->locale_name, std::regex("[a-z]{2,3}(-[A-Za-z0-9]+)*"))) << *ui->locale_name;

  auto locale = system_.process_locale();
  ASSERT_TRUE(locale.has_value());
  // Here the parts are joined by an underscore, as in "de_DE"; digits are allowed for regions such
  // as "es_419".
  EXPECT_TRUE(std::regex_match(*locale, std::regex("[a-z]{2,3}_[A-Z0-9]{2,3}"))) << *locale;
}

TEST_F(WindowsSystemTest, HostFactsHaveTheExpectedForm) {
  std::string host = system_.host_name();
  EXPECT_FALSE(host.empty());
  if (auto computer = system_.getenv("COMPUTERNAME")) {
    // The NetBIOS name is the DNS host name upper-cased and cut to 15 characters.
    EXPECT_TRUE(base::iequals_ascii(host.substr(0, computer->size()), *computer)) << host << " / " << *computer;
  }
  EXPECT_EQ(system_.machine_architecture(), "AMD64");
  EXPECT_FALSE(system_.processor_text().empty());
  // An example that fits is "Windows-10-10.0.19045-SP0".
  EXPECT_TRUE(std::regex_match(system_.platform_text(), std::regex("Windows-[0-9A-Za-z.]+-\\d+\\.\\d+\\.\\d+-SP\\d+")))
      << system_.platform_text();

  std::uint64_t mac = system_.mac_address();
  EXPECT_NE(mac, 0u);
  // A MAC address has six bytes, so a valid number stays below 2^48.
  EXPECT_LT(mac, 1ULL << 48);
  EXPECT_EQ(system_.mac_address(), mac);
}

TEST_F(WindowsSystemTest, PlacesExist) {
  fs::path exe = system_.executable_path();
  EXPECT_TRUE(base::iequals_ascii(platform::narrow(exe.filename().wstring()), "windows_system_test.exe"));
  EXPECT_TRUE(fs::exists(exe));
  EXPECT_TRUE(fs::is_directory(system_.home_dir()));
  EXPECT_EQ(platform::narrow(system_.home_dir().wstring()), system_.getenv("USERPROFILE").value_or(""));
  fs::path temp = system_.temp_dir();
  EXPECT_TRUE(fs::is_directory(temp));
  // Win32 itself reports the temporary folder with a backslash at the end; callers of temp_dir get
  // it without one.
  EXPECT_NE(temp.wstring().back(), L'\\');
  fs::path system_folder = system_.system_folder();
  EXPECT_TRUE(fs::is_directory(system_folder));
  EXPECT_TRUE(fs::exists(system_folder / "cmd.exe")) << platform::narrow(system_folder.wstring());
}

LRESULT CALLBACK plain_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(WindowsSystemTest, LowersAWindowToTheBottomOfTheOrder) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = plain_window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"QuorvelTestWindow";
  RegisterClassW(&window_class);
  HWND first = CreateWindowExW(0, L"QuorvelTestWindow", L"first", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                               nullptr, nullptr, window_class.hInstance, nullptr);
  // Only a missing window under wine is excused; on Windows itself it fails in the next line.
  if (!first && running_under_wine()) GTEST_SKIP() << "wine: no display to create a window on";
  ASSERT_NE(first, nullptr);
  HWND second = CreateWindowExW(0, L"QuorvelTestWindow", L"second", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 100,
                                nullptr, nullptr, window_class.hInstance, nullptr);
  ASSERT_NE(second, nullptr);
  // Puts the second window above the first, so that finding it below afterwards can only be the
  // work of the call under test.
  SetWindowPos(second, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
  RECT before{};
  GetWindowRect(second, &before);

  EXPECT_TRUE(system_.lower_window_to_bottom(reinterpret_cast<std::uintptr_t>(second)));
  // Below the other window now, not moved, not resized.
  bool second_below_first = false;
  // GW_HWNDNEXT steps to the next lower window, so this walk from the first window meets the
  // second only if that lies beneath it.
  for (HWND w = GetWindow(first, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == second) second_below_first = true;
  }
  EXPECT_TRUE(second_below_first);
  RECT after{};
  GetWindowRect(second, &after);
  EXPECT_EQ(before.left, after.left);
  EXPECT_EQ(before.right - before.left, after.right - after.left);

  // Checks only that the key state can be read; whether the button is down depends on the user.
  EXPECT_TRUE(system_.is_key_down(VK_LBUTTON).has_value());
  DestroyWindow(second);
  DestroyWindow(first);
}

TEST_F(WindowsSystemTest, SetsTheTaskbarIdentity) {
  EXPECT_TRUE(system_.set_app_user_model_id("Velisto.Velisto Quorvel"));
}

} // namespace
} // namespace windows_test
