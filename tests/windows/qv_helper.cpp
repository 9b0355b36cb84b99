// A child program for the Windows tests: it works through its arguments as a list of commands, so one
// run can write to both outputs, sleep, start a grandchild and end with a chosen exit code.
//   args A B ...          prints every remaining argument as "#" + hex of its UTF-8 bytes, one a line
//   out HEX / err HEX     writes the bytes to standard output / standard error
//   flood N               writes N bytes to standard error, then N to standard output
//   sleep MS              sleeps
//   exit CODE             ends with that exit code
//   env NAME              prints the variable's value, or "<unset>"
//   cwd                   prints the working folder
//   console               prints "console=yes" or "console=no"
//   handle VALUE NEEDLE   prints "handle=visible" when handle VALUE is open on a file whose name holds
//                         NEEDLE, else "handle=absent"
//   spawn PIDFILE MARKER MS  starts a grandchild (inheriting our outputs) that writes MARKER after MS
//                         milliseconds, and writes the grandchild's process id to PIDFILE
//   late MARKER MS        sleeps MS, then writes MARKER
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

std::string to_utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  int size = static_cast<int>(wide.size());
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string from_hex(const std::wstring& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::wcstoul(hex.substr(i, 2).c_str(), nullptr, 16));
  }
  return bytes;
}

void write_to(DWORD which, const std::string& bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void write_file(const std::wstring& path, const std::string& content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
}

std::wstring own_path() {
  wchar_t buffer[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
  return std::wstring(buffer, length);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    std::wstring command = argv[i];
    auto next = [&]() -> std::wstring { return i + 1 < argc ? argv[++i] : L""; };
    if (command == L"args") {
      std::string lines;
      for (++i; i < argc; ++i) {
        lines += "#";
        for (unsigned char c : to_utf8(argv[i])) {
          char hex[3];
          std::snprintf(hex, sizeof hex, "%02x", c);
          lines += hex;
        }
        lines += "\n";
      }
      write_to(STD_OUTPUT_HANDLE, lines);
    } else if (command == L"out") {
      write_to(STD_OUTPUT_HANDLE, from_hex(next()));
    } else if (command == L"err") {
      write_to(STD_ERROR_HANDLE, from_hex(next()));
    } else if (command == L"flood") {
      std::string chunk(std::wcstoul(next().c_str(), nullptr, 10), 'x');
      write_to(STD_ERROR_HANDLE, chunk);
      write_to(STD_OUTPUT_HANDLE, chunk);
    } else if (command == L"sleep") {
      Sleep(std::wcstoul(next().c_str(), nullptr, 10));
    } else if (command == L"exit") {
      return static_cast<int>(std::wcstol(next().c_str(), nullptr, 10));
    } else if (command == L"env") {
      std::wstring name = next();
      wchar_t value[32768];
      SetLastError(0);
      DWORD length = GetEnvironmentVariableW(name.c_str(), value, 32768);
      bool unset = length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND;
      write_to(STD_OUTPUT_HANDLE, unset ? std::string("<unset>") : to_utf8(std::wstring(value, length)));
    } else if (command == L"cwd") {
      wchar_t folder[MAX_PATH * 4];
      DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, folder);
      write_to(STD_OUTPUT_HANDLE, to_utf8(std::wstring(folder, length)) + "\n");
    } else if (command == L"console") {
      DWORD processes[4];
      bool has_console = GetConsoleProcessList(processes, 4) > 0;
      write_to(STD_OUTPUT_HANDLE, has_console ? "console=yes\n" : "console=no\n");
    } else if (command == L"handle") {
      auto value = static_cast<uintptr_t>(std::wcstoull(next().c_str(), nullptr, 10));
      std::wstring needle = next();
      wchar_t name[MAX_PATH * 4] = {};
      DWORD length = GetFinalPathNameByHandleW(reinterpret_cast<HANDLE>(value), name, MAX_PATH * 4, 0);
      bool visible =
          length > 0 && length < MAX_PATH * 4 && std::wstring(name, length).find(needle) != std::wstring::npos;
      write_to(STD_OUTPUT_HANDLE, visible ? "handle=visible\n" : "handle=absent\n");
    } else if (command == L"spawn") {
      std::wstring pid_file = next();
      std::wstring marker = next();
      std::wstring delay = next();
      std::wstring self = own_path();
      std::wstring line = L"\"" + self + L"\" late \"" + marker + L"\" " + delay;
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
      startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
      startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
      PROCESS_INFORMATION info{};
      if (!CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        return 90;
      }
      write_file(pid_file, std::to_string(info.dwProcessId));
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    } else if (command == L"late") {
      std::wstring marker = next();
      Sleep(std::wcstoul(next().c_str(), nullptr, 10));
      write_file(marker, "late");
    } else {
      write_to(STD_ERROR_HANDLE, "unknown command\n");
      return 99;
    }
  }
  return 0;
}
