// Closes a running agent the way an operator does on Windows: the main window's close request, then the
// service PIN tapped on the PIN pad and confirmed, with real mouse input (the buttons act on a release
// over themselves). Tk gives every widget a window of its own, so the pad's keys are found as the one
// window with twelve children in a grid of three columns, and the OK button as the pad's lowest part.
//   close_agent.exe <pin>
// Exit status: 0 when the PIN was entered, 2 without the agent's window, 3 without a PIN pad.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const wchar_t* kTitle = L"Photobooth Quorvel";

/// The direct children of `parent` (EnumChildWindows lists every descendant).
std::vector<HWND> direct_children(HWND parent) {
  std::vector<HWND> list{parent};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        auto* windows = reinterpret_cast<std::vector<HWND>*>(data);
        if (GetAncestor(child, GA_PARENT) == windows->front() && IsWindowVisible(child)) windows->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&list));
  list.erase(list.begin());
  return list;
}

RECT rect_of(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

/// The keypad and the OK button of a PIN pad.
struct Pad {
  HWND keys = nullptr;
  HWND ok = nullptr;
};

bool find_keypad(HWND window, Pad& pad) {
  std::vector<HWND> children = direct_children(window);
  if (children.size() == 12) {
    pad.keys = window;
    return true;
  }
  for (HWND child : children) {
    if (find_keypad(child, pad)) {
      if (!pad.ok) {
        // The OK button: the sibling of the keypad's branch that ends lowest.
        HWND lowest = nullptr;
        for (HWND sibling : children) {
          if (sibling == child) continue;
          if (!lowest || rect_of(sibling).bottom > rect_of(lowest).bottom) lowest = sibling;
        }
        if (lowest && rect_of(lowest).top >= rect_of(child).bottom) pad.ok = lowest;
      }
      return true;
    }
  }
  return false;
}

struct Search {
  DWORD process = 0;
  HWND main = nullptr;
  Pad pad;
};

void tap(HWND window) {
  RECT rect = rect_of(window);
  const int x = (rect.left + rect.right) / 2;
  const int y = (rect.top + rect.bottom) / 2;
  SetCursorPos(x, y);
  Sleep(80);
  INPUT inputs[3] = {};
  const double width = GetSystemMetrics(SM_CXSCREEN) - 1;
  const double height = GetSystemMetrics(SM_CYSCREEN) - 1;
  for (INPUT& input : inputs) {
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>(x * 65535.0 / width);
    input.mi.dy = static_cast<LONG>(y * 65535.0 / height);
  }
  inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &inputs[0], sizeof(INPUT));
  Sleep(80);
  SendInput(1, &inputs[1], sizeof(INPUT));
  Sleep(80);
  SendInput(1, &inputs[2], sizeof(INPUT));
  Sleep(150);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: close_agent.exe <pin>\n");
    return 64;
  }
  const std::wstring pin = argv[1];
  Search search;
  for (int i = 0; i < 300 && !search.main; ++i) {
    search.main = FindWindowW(nullptr, kTitle);
    if (!search.main) Sleep(100);
  }
  if (!search.main) {
    std::fprintf(stderr, "no agent window\n");
    return 2;
  }
  GetWindowThreadProcessId(search.main, &search.process);
  PostMessageW(search.main, WM_CLOSE, 0, 0);

  for (int i = 0; i < 150 && !search.pad.keys; ++i) {
    Sleep(100);
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          if (process != s->process || window == s->main || !IsWindowVisible(window)) return TRUE;
          Pad pad;
          if (find_keypad(window, pad) && pad.ok) {
            s->pad = pad;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
  }
  if (!search.pad.keys) {
    std::fprintf(stderr, "no PIN pad opened\n");
    return 3;
  }
  Sleep(500);
  // Row by row: 1 2 3 / 4 5 6 / 7 8 9 / clear 0 back.
  std::vector<HWND> keys = direct_children(search.pad.keys);
  std::sort(keys.begin(), keys.end(), [](HWND a, HWND b) {
    RECT ra = rect_of(a);
    RECT rb = rect_of(b);
    return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
  });
  for (wchar_t digit : pin) {
    if (digit < L'0' || digit > L'9') return 64;
    tap(keys[digit == L'0' ? 10 : digit - L'1']);
  }
  tap(search.pad.ok);
  return 0;
}
