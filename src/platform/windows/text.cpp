// Text on Windows: UTF-8 and UTF-16, the system's error messages, and the code pages of child output.
#include "platform/windows/internal.h"

#include "base/text.h"

namespace platform {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

namespace windows {

std::wstring until_nul(const wchar_t* text, size_t capacity) {
  size_t length = 0;
  while (length < capacity && text[length] != L'\0') ++length;
  return std::wstring(text, length);
}

std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer) message = base::trim(narrow(std::wstring_view(buffer, length)));
  if (buffer) LocalFree(buffer);
  // The number comes first, as Windows tools print it, so the text names both.
  std::string text = "[WinError " + std::to_string(code) + "]";
  return message.empty() ? text : text + " " + message;
}

void start_failed(std::string_view what) {
  DWORD code = GetLastError();
  throw ProcessError(ProcessError::Kind::StartFailed, std::string(what) + ": " + error_text(code));
}

namespace {

// Bytes in a Windows code page to UTF-8. A code page the system lacks falls back to UTF-8.
std::string decode_code_page(std::string_view bytes, UINT code_page) {
  if (bytes.empty()) return {};
  int length = MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (length <= 0) return decode_utf8_lossy(bytes);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
  return narrow(wide);
}

} // namespace

std::string decode(std::string_view bytes, Decoding decoding) {
  switch (decoding) {
  case Decoding::Utf8:
    return decode_utf8_lossy(bytes);
  case Decoding::CodePage850:
    return decode_cp850(bytes);
  case Decoding::Oem:
    // A system set to UTF-8 gets the same treatment as Decoding::Utf8: invalid bytes dropped.
    return GetOEMCP() == CP_UTF8 ? decode_utf8_lossy(bytes) : decode_code_page(bytes, CP_OEMCP);
  case Decoding::Ansi:
    return GetACP() == CP_UTF8 ? decode_utf8_lossy(bytes) : decode_code_page(bytes, CP_ACP);
  }
  return decode_utf8_lossy(bytes);
}

} // namespace windows
} // namespace platform
