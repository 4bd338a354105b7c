// Child processes on Windows: the executable is started with pipes for its
// standard input and output, as a console user's redirection would.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "test_support.h"
#include "wide_path_win32.h"

namespace {

// The quoting that CommandLineToArgvW undoes.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// The transcript is the POSIX one with CR LF line ends: check that, then
// hand the tests the LF form that they expect on every host.
std::string lines_without_cr(const std::string& output) {
  std::string lines;
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') continue;
    if (output[i] == '\n' && (i == 0 || output[i - 1] != '\r')) {
      ADD_FAILURE() << "a line feed without a carriage return at " << i;
    }
    lines.push_back(output[i]);
  }
  return lines;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& input, const RunOptions&) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE child_in_read, child_in_write, child_out_read, child_out_write, child_err_read, child_err_write;
  if (!CreatePipe(&child_in_read, &child_in_write, &inherit, 0) ||
      !CreatePipe(&child_out_read, &child_out_write, &inherit, 0) ||
      !CreatePipe(&child_err_read, &child_err_write, &inherit, 0)) {
    throw std::runtime_error("CreatePipe");
  }
  SetHandleInformation(child_in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(child_out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(child_err_read, HANDLE_FLAG_INHERIT, 0);

  std::wstring command = quoted(wide_of(program));
  for (const std::string& arg : args) command += L" " + quoted(wide_of(arg));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in_read;
  startup.hStdOutput = child_out_write;
  startup.hStdError = child_err_write;
  PROCESS_INFORMATION process = {};
  std::wstring wide_cwd = wide_of(cwd);
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, wide_cwd.c_str(), &startup, &process)) {
    throw std::runtime_error("CreateProcessW " + program);
  }
  CloseHandle(child_in_read);
  CloseHandle(child_out_write);
  CloseHandle(child_err_write);
  DWORD written = 0;
  // The program reads one key at most; the rest of the input may go unread.
  if (!input.empty()) WriteFile(child_in_write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  CloseHandle(child_in_write);

  RunResult result;
  // Standard error is read beside standard output, so that neither pipe
  // can fill while the other is read.
  std::thread errors([&result, child_err_read] {
    char block[4096];
    DWORD got = 0;
    while (ReadFile(child_err_read, block, sizeof block, &got, nullptr) && got > 0) result.errors.append(block, got);
  });
  char block[4096];
  DWORD got = 0;
  while (ReadFile(child_out_read, block, sizeof block, &got, nullptr) && got > 0) result.output.append(block, got);
  CloseHandle(child_out_read);
  errors.join();
  CloseHandle(child_err_read);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.status = static_cast<int>(status);
  result.output = lines_without_cr(result.output);
  result.errors = lines_without_cr(result.errors);
  return result;
}
