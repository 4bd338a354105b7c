// Child processes on POSIX hosts.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "test_support.h"

namespace {

[[noreturn]] void exec_in(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  if (chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// The program where nobody may run it too: a build folder made with
// mktemp -d (mode 0700) is closed to other users, so a run as nobody
// starts a copy in a folder open to all.
std::string reachable_by_all(const std::string& program) {
  static std::string folder;
  if (folder.empty()) {
    char name[] = "/tmp/halvmt32-for-all-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    folder = name;
    chmod(folder.c_str(), 0755);
    std::atexit([] { std::system(("rm -rf '" + folder + "'").c_str()); });
  }
  const std::string copy = folder + program.substr(program.rfind('/'));
  if (access(copy.c_str(), X_OK) != 0) {
    const std::string command = "cp '" + program + "' '" + copy + "' && chmod 0755 '" + copy + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot copy " + program);
  }
  return copy;
}

int decode_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

std::string read_all(int fd) {
  std::string text;
  char block[4096];
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(block, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

}  // namespace

void preload_failure(const RunOptions& options) {
#ifdef HALVMT32_FAILING_CALLS
  if (!preloads(options)) return;
  setenv("LD_PRELOAD", HALVMT32_FAILING_CALLS, 1);
  if (!options.calls_log.empty()) setenv("HALVMT32_CALLS", options.calls_log.c_str(), 1);
  // The sanitizers' runtime wants to be first; here it need not be.
  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
  if (!options.fail_call.empty()) setenv("HALVMT32_FAIL", options.fail_call.c_str(), 1);
  if (!options.fail_path.empty()) setenv("HALVMT32_FAIL_PATH", options.fail_path.c_str(), 1);
  if (options.fail_errno != 0) setenv("HALVMT32_FAIL_ERRNO", std::to_string(options.fail_errno).c_str(), 1);
  if (options.fail_at != 0) setenv("HALVMT32_FAIL_AT", std::to_string(options.fail_at).c_str(), 1);
#else
  (void)options;
#endif
}

int start_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const RunOptions& options) {
  int to_child[2];
  if (pipe(to_child) != 0) throw std::runtime_error("pipe");
  if (write(to_child[1], "y", 1) != 1) throw std::runtime_error("write");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    close(to_child[1]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    preload_failure(options);
    exec_in(program, args, cwd);
  }
  close(to_child[0]);
  close(to_child[1]);
  return pid;
}

int wait_program(int pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return decode_status(status);
}

RunResult run_program(const std::string& given, const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& input, const RunOptions& options) {
  const std::string program = options.unprivileged && geteuid() == 0 ? reachable_by_all(given) : given;
  int to_child[2], from_child[2], errors_from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0 || pipe(errors_from_child) != 0) throw std::runtime_error("pipe");
  if (options.stdout_closed) close(from_child[0]);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    if (!options.stdout_path.empty()) {
      int out = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0) _exit(124);
      dup2(out, 1);
    } else {
      dup2(from_child[1], 1);
    }
    dup2(errors_from_child[1], 2);
    close(to_child[1]);
    if (!options.stdout_closed) close(from_child[0]);
    close(errors_from_child[0]);
    for (const std::string& setting : options.environment) putenv(const_cast<char*>(setting.c_str()));
    preload_failure(options);
    if (options.file_size_limit >= 0) {
      struct rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                             static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.process_limit >= 0) {
      struct rlimit limit = {static_cast<rlim_t>(options.process_limit), static_cast<rlim_t>(options.process_limit)};
      setrlimit(RLIMIT_NPROC, &limit);
    }
    // A process limit counts every process of the user, and other tests run
    // as nobody at the same time: with three of them running, exec failed
    // (EAGAIN). A run with a limit takes a user of its own.
    const uid_t user = options.process_limit >= 0 ? 65533 : 65534;
    if (options.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(user) != 0)) _exit(125);
    exec_in(program, args, cwd);
  }
  close(to_child[0]);
  close(from_child[1]);
  close(errors_from_child[1]);
  // The program reads one key at most; the rest of the input may go unread.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) {
    ssize_t ignored = write(to_child[1], input.data(), input.size());
    (void)ignored;
  }
  close(to_child[1]);
  RunResult result;
  if (!options.stdout_closed) result.output = read_all(from_child[0]);
  result.errors = read_all(errors_from_child[0]);
  // Sanitizer reports land here too: keep them in the test's log.
  if (!result.errors.empty()) std::fputs(result.errors.c_str(), stderr);
  result.status = wait_program(pid);
  return result;
}
