#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include "command_line.h"
#include "wide_path_win32.h"

// argv holds the arguments in the console's code page, which loses the
// letters it has no room for; the wide command line keeps them all.
std::vector<std::string> program_arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(utf8_of(wide[i]));
  LocalFree(wide);
  return arguments;
}

bool is_host_help(const std::string& argument) { return argument == "/?" || argument == "/h" || argument == "/H"; }

// cmd.exe takes a quoted name whole; a Windows name holds no double quote.
std::string shell_quoted(const std::string& path) {
  bool plain = !path.empty();
  for (char c : path) {
    plain = plain && c != ' ' && c != '\t' && c != '&' && c != '|' && c != '<' && c != '>' && c != '^' && c != '(' &&
            c != ')' && c != '%' && c != '!' && c != ',' && c != ';' && c != '=';
  }
  return plain ? path : "\"" + path + "\"";
}

std::string program_folder() {
  wchar_t path[32768];
  DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
  if (length == 0 || length >= sizeof path / sizeof path[0]) return "";
  std::string program = utf8_of(std::wstring(path, length));
  const size_t slash = program.find_last_of("\\/");
  return slash == std::string::npos ? "" : program.substr(0, slash);
}

namespace {

DWORD parent_id() {
  const DWORD me = GetCurrentProcessId();
  DWORD parent = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == me) parent = entry.th32ParentProcessID;
  }
  CloseHandle(snapshot);
  return parent;
}

}  // namespace

// The parent's command line from its process parameters, read as a
// debugger reads them; nothing of it is run.
std::string parent_command_line() {
  using Query = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  const Query query =
      reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  const DWORD parent = parent_id();
  if (query == nullptr || parent == 0) return "";
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, parent);
  if (process == nullptr) return "";
  std::string line;
  PROCESS_BASIC_INFORMATION basic = {};
  ULONG length = 0;
  PEB peb = {};
  RTL_USER_PROCESS_PARAMETERS parameters = {};
  SIZE_T got = 0;
  if (query(process, ProcessBasicInformation, &basic, sizeof basic, &length) == 0 &&
      ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, &got) &&
      ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, &got) &&
      parameters.CommandLine.Length > 0) {
    std::wstring wide(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (ReadProcessMemory(process, parameters.CommandLine.Buffer, &wide[0], parameters.CommandLine.Length, &got)) {
      line = utf8_of(wide);
    }
  }
  CloseHandle(process);
  return line;
}
