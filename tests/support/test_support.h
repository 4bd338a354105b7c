// Helpers shared by the tests: scratch directories, files, child processes.
#ifndef HALVMT32_TEST_SUPPORT_H_
#define HALVMT32_TEST_SUPPORT_H_

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& text);

// A string literal with its embedded NUL bytes.
template <size_t N>
std::string binary(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// A fresh directory under the system's temporary folder, removed with all
// that it holds when the object goes.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string path;
};

void write_file(const std::string& path, const Bytes& content);
void write_file(const std::string& path, const std::string& content);
Bytes read_file(const std::string& path);
bool file_exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& path);
void make_dir(const std::string& path);

// `text` with the line breaks that wrap a paragraph taken out (each one
// followed by a letter or a quote), for a phrase looked for in messages
// that are wrapped at 79 columns.
std::string flat(const std::string& text);

// The identity table "1\r\n" to "128\r\n".
std::string identity_table_text();

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string output;
  std::string errors;  // standard error
};

// POSIX hosts only; Windows runs ignore them.
struct RunOptions {
  long file_size_limit = -1;             // 0 or more: a file size limit (ulimit -f) in bytes
  bool unprivileged = false;             // run as nobody when the tests run as root, so permissions apply
  long process_limit = -1;               // 1 or more, with unprivileged: no threads beyond it (a user of its own)
  std::string stdout_path;               // standard output goes to this file (/dev/full, say) instead
  bool stdout_closed = false;            // standard output is a pipe that nobody reads
  std::vector<std::string> environment;  // NAME=VALUE settings added for the program
  // One system call fails (see support/failing_calls.cpp): the program
  // linked with the shared C library runs, with the failure preloaded.
  std::string fail_call;
  std::string fail_path;  // only where the path holds this
  int fail_errno = 0;     // EIO by default
  int fail_at = 0;        // only the n-th call that matches
  std::string calls_log;  // the fsyncs, renames and the failed call are written down here
};

// The shim that fails a call is preloaded.
inline bool preloads(const RunOptions& options) { return !options.fail_call.empty() || !options.calls_log.empty(); }

// Runs the executable in `cwd` with `args`, feeding `input` on standard input.
// On Windows every line must end in CR LF; the output comes back with LF.
RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& input, const RunOptions& options = {});

#ifndef _WIN32
// Starts the executable with "y" on its standard input and its output thrown
// away; returns its process id.
int start_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const RunOptions& options = {});

// Waits for a started program; returns its status as run_program does.
int wait_program(int pid);

// In a child about to start the program: the failure that `options` asks
// for, preloaded (the child must start program_for(options)).
void preload_failure(const RunOptions& options);
#endif

#endif  // HALVMT32_TEST_SUPPORT_H_
