// Starts the command line in DROP_LINE exactly as it stands, and waits for
// it: what Explorer does when names are dropped on a batch file
// (cmd.exe /c ""C:\...\CONVERT.BAT" C:\A&B "C:\With Blanks\""), which a
// shell cannot pass through Wine's own quoting of arguments. A tool of the
// bundle check; Windows only.
#include <windows.h>

#include <string>

int main() {
  wchar_t line[32768];
  const DWORD length = GetEnvironmentVariableW(L"DROP_LINE", line, 32768);
  if (length == 0 || length >= 32768) return 2;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) return 3;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(status);
}
