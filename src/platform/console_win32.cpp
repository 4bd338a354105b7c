#include <windows.h>
#include <conio.h>

#include <csignal>
#include <cstdio>

#include "console.h"

namespace {

constexpr int CTRL_C = 3;

bool is_console(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Paths are kept in UTF-8, so a console shows them in UTF-8 while the
// program runs, and gets its own code page back afterwards.
struct Utf8Console {
  Utf8Console() {
    if (is_console(STD_OUTPUT_HANDLE)) {
      saved = GetConsoleOutputCP();
      SetConsoleOutputCP(CP_UTF8);
    }
  }
  ~Utf8Console() { restore(); }
  void restore() {
    if (saved != 0) SetConsoleOutputCP(saved);
    saved = 0;
  }
  UINT saved = 0;
};

Utf8Console utf8_console;

}  // namespace

void console_start() {}

bool stdout_is_terminal() { return is_console(STD_OUTPUT_HANDLE); }

// The program is alone on its console when Explorer started it; a command
// prompt or a batch file is there too.
void wait_before_closing() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1 || !is_console(STD_INPUT_HANDLE)) return;
  console_flush();
  std::fputs("\nPress a key to close this window.\n", stderr);
  _getch();
}

KeyAnswer read_key() {
  console_flush();
  if (!is_console(STD_INPUT_HANDLE)) {
    int c = std::fgetc(stdin);
    return {c == EOF ? -1 : c, 0};
  }
  // _getch reads the console raw: no echo, no Enter, and Ctrl-C arrives as
  // a character instead of an interrupt.
  int key = _getch();
  if (key == 0 || key == 0xE0) _getch();  // a function or cursor key: its code follows
  if (key == CTRL_C) {
    utf8_console.restore();
    std::raise(SIGINT);
  }
  return {key, 0};
}
