// What the files of the Windows port share among themselves and show no one else: error texts, the
// decoding of child output, a closing handle, run-time function lookup, and the command-line rules of
// batch files and the command interpreter. Included only by src/platform/windows/*.cpp.
#pragma once

#include "platform/windows_system.h"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::windows {

using Clock = std::chrono::steady_clock;

// --- text.cpp -----------------------------------------------------------------------------------------

/// Text up to the first NUL of a buffer the system filled.
std::wstring until_nul(const wchar_t* text, size_t capacity);

/// "[WinError <code>] <the system's message>", or the bracket alone when the system has no message.
std::string error_text(DWORD code);

/// Throws StartFailed for the failed call just made, its error code read before anything else runs.
[[noreturn]] void start_failed(std::string_view what);

/// Bytes a child wrote, decoded as asked; the OEM and ANSI code pages are the system's current ones.
std::string decode(std::string_view bytes, Decoding decoding);

/// Looks a function up at run time; the cast goes through void(*)() so the compiler accepts it.
template <typename Function>
Function lookup_function(HMODULE module, const char* name) {
  if (!module) return nullptr;
  FARPROC address = GetProcAddress(module, name);
  return address ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address)) : nullptr;
}

// --- command_line.cpp ---------------------------------------------------------------------------------

/// The command line for a resolved program: a batch file's by cmd's rules (see there), any other by the
/// C runtime's (build_command_line). Throws StartFailed for a batch argument cmd would misread.
std::wstring command_line_for(const std::filesystem::path& program, const std::vector<std::string>& argv);

/// The command line of a start with verbatim arguments: the program by its full path in quotes, then the
/// caller's words as they are. Throws StartFailed when the path holds a quote.
std::wstring verbatim_command_line(const std::filesystem::path& program, const std::vector<std::string>& argv);

// --- system.cpp ---------------------------------------------------------------------------------------

/// The System32 folder ("C:\Windows\System32" when the system cannot say).
std::wstring system_folder();

// --- A closing handle ---------------------------------------------------------------------------------

class Handle {
public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
  }

private:
  HANDLE handle_ = nullptr;
};

} // namespace platform::windows
