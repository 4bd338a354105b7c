// Child processes on POSIX hosts.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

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

int decode_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

int start_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  int to_child[2];
  if (pipe(to_child) != 0) throw std::runtime_error("pipe");
  if (write(to_child[1], "y", 1) != 1) throw std::runtime_error("write");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    close(to_child[1]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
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

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::string& input, const RunOptions& options) {
  int to_child[2];
  int from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[1]);
    close(from_child[0]);
    if (options.file_size_limit >= 0) {
      struct rlimit limit = {static_cast<rlim_t>(options.file_size_limit),
                             static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    }
    if (options.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
    exec_in(program, args, cwd);
  }
  close(to_child[0]);
  close(from_child[1]);
  // The program reads one key at most; the rest of the input may go unread.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) {
    ssize_t ignored = write(to_child[1], input.data(), input.size());
    (void)ignored;
  }
  close(to_child[1]);
  RunResult result;
  char block[4096];
  for (;;) {
    ssize_t got = read(from_child[0], block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(block, static_cast<size_t>(got));
  }
  close(from_child[0]);
  result.status = wait_program(pid);
  return result;
}
