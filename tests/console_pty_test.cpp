// The Y/N key read on a real terminal: a pseudo-terminal stands in for it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "game_dir.h"

namespace {

struct Terminal {
  int master = -1;
  int slave = -1;
  pid_t pid = -1;
  std::string output;
  ~Terminal() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

// Runs halvmt32 with the pty as its controlling terminal; the test keeps
// the slave side open to look at its mode and its pending input afterwards.
void start(Terminal& term, const std::string& cwd, const std::string& game_dir, const RunOptions& options = {}) {
  ASSERT_EQ(openpty(&term.master, &term.slave, nullptr, nullptr, nullptr), 0);
  const std::string program = program_for(options);
  term.pid = fork();
  if (term.pid == 0) {
    setsid();
    ioctl(term.slave, TIOCSCTTY, 0);
    dup2(term.slave, 0);
    dup2(term.slave, 1);
    dup2(term.slave, 2);
    close(term.master);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    preload_failure(options);
    execl(program.c_str(), program.c_str(), game_dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
}

// As a shell runs a job: a session leader that stays, and the program in
// a process group of its own in the terminal's foreground (a stop signal to
// a group with no parent in the session would be discarded). Returns the
// program's process id; term.pid is the leader, which ends with its status.
pid_t start_as_job(Terminal& term, const std::string& cwd, const std::string& game_dir) {
  int report[2];
  if (openpty(&term.master, &term.slave, nullptr, nullptr, nullptr) != 0 || pipe(report) != 0) return -1;
  term.pid = fork();
  if (term.pid == 0) {
    setsid();
    ioctl(term.slave, TIOCSCTTY, 0);
    close(term.master);
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);  // taking the foreground from the background
      tcsetpgrp(term.slave, getpid());
      signal(SIGTTOU, SIG_DFL);
      dup2(term.slave, 0);
      dup2(term.slave, 1);
      dup2(term.slave, 2);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execl(HALVMT32_EXE, HALVMT32_EXE, game_dir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ssize_t ignored = write(report[1], &job, sizeof job);
    (void)ignored;
    int status = 0;
    waitpid(job, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  close(report[1]);
  pid_t job = -1;
  if (read(report[0], &job, sizeof job) != static_cast<ssize_t>(sizeof job)) job = -1;
  close(report[0]);
  return job;
}

char process_state(pid_t pid) {
  FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (stat == nullptr) return '?';
  char state = '?';
  if (std::fscanf(stat, "%*d (%*[^)]) %c", &state) != 1) state = '?';
  std::fclose(stat);
  return state;
}

template <typename Condition>
bool wait_until(Condition holds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void read_available(Terminal& term, int timeout_ms) {
  struct pollfd ready = {term.master, POLLIN, 0};
  char block[4096];
  while (poll(&ready, 1, timeout_ms) > 0) {
    ssize_t got = read(term.master, block, sizeof block);
    if (got <= 0) break;
    term.output.append(block, static_cast<size_t>(got));
  }
}

bool echo_is_off(int fd) {
  struct termios mode;
  return tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ECHO) == 0;
}

// Waits for the prompt and for the program to switch the terminal over.
void wait_for_prompt(Terminal& term) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (term.output.find("(Y/N) ") == std::string::npos || !echo_is_off(term.slave)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << term.output;
    read_available(term, 10);
  }
}

int finish(Terminal& term) {
  int status = 0;
  waitpid(term.pid, &status, 0);
  read_available(term, 50);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string after_prompt(const Terminal& term) {
  return term.output.substr(term.output.find("(Y/N) ") + 6);
}

void expect_terminal_restored(const Terminal& term) {
  struct termios mode;
  ASSERT_EQ(tcgetattr(term.slave, &mode), 0);
  EXPECT_NE(mode.c_lflag & ECHO, 0u);
  EXPECT_NE(mode.c_lflag & ICANON, 0u);
  int pending = -1;
  ASSERT_EQ(ioctl(term.slave, FIONREAD, &pending), 0);
  EXPECT_EQ(pending, 0) << "key bytes left for the shell";
}

// A game directory with an archive in it.
struct ArchiveGame : GameDir {
  explicit ArchiveGame(const std::string& archive = binary("INFO\x93\x10")) {
    write_file(file("SOUND.TRE"), archive);
  }
};

TEST(KeyOnTerminal, AnswerIsNotEchoedAndNeedsNoEnter) {
  struct KeyCase {
    const char* why;
    std::string keys;
  };
  const KeyCase cases[] = {{"letter", "n"}, {"cursor key", "\x1b[A"}, {"function key", "\x1b[15~"}};
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.why);
    ArchiveGame game;
    Terminal term;
    start(term, game.cwd.path, "game");
    wait_for_prompt(term);
    ASSERT_EQ(write(term.master, c.keys.data(), c.keys.size()), static_cast<ssize_t>(c.keys.size()));
    EXPECT_EQ(finish(term), 1);
    EXPECT_EQ(after_prompt(term), "No.\r\nExiting without conversion.\r\n");
    expect_terminal_restored(term);
    EXPECT_FALSE(file_exists(game.cwd.path + "/game/SOUND.OLD"));
  }
}

TEST(KeyOnTerminal, YesGoesAheadAtOnce) {
  ArchiveGame game;
  Terminal term;
  start(term, game.cwd.path, "game");
  wait_for_prompt(term);
  ASSERT_EQ(write(term.master, "y", 1), 1);
  EXPECT_EQ(finish(term), 2);
  EXPECT_EQ(after_prompt(term).rfind("\r\nNow Backing up the original sound file.", 0), 0u) << term.output;
  expect_terminal_restored(term);
}

// The terminal's own settings cannot be put back (the second tcsetattr),
// or raw mode cannot be had (the first): the answer counts either way.
TEST(KeyOnTerminal, TerminalThatRefusesItsSettings) {
  {
    SCOPED_TRACE("settings not restored");
    ArchiveGame game;
    Terminal term;
    RunOptions refused;
    refused.fail_call = "tcsetattr";
    refused.fail_at = 2;
    start(term, game.cwd.path, "game", refused);
    wait_for_prompt(term);
    ASSERT_EQ(write(term.master, "y", 1), 1);
    EXPECT_EQ(finish(term), 2);
    EXPECT_NE(term.output.find("halvmt32: the terminal could not be set back as it was (Input/output error). To"
                               "\r\nmend it, type\r\n  stty sane\r\n"),
              std::string::npos)
        << term.output;
  }
  {
    SCOPED_TRACE("no raw mode");
    ArchiveGame game;
    Terminal term;
    RunOptions refused;
    refused.fail_call = "tcsetattr";
    refused.fail_at = 1;
    start(term, game.cwd.path, "game", refused);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (term.output.find("(Y/N) ") == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << term.output;
      read_available(term, 10);
    }
    ASSERT_EQ(write(term.master, "y\n", 2), 2);  // line mode: the key needs Enter
    EXPECT_EQ(finish(term), 2);
    expect_terminal_restored(term);
  }
}

TEST(KeyOnTerminal, InterruptAtThePromptRestoresTheTerminal) {
  ArchiveGame game;
  Terminal term;
  start(term, game.cwd.path, "game");
  wait_for_prompt(term);
  ASSERT_EQ(write(term.master, "\x03", 1), 1);  // Ctrl-C
  EXPECT_EQ(finish(term), 128 + SIGINT);
  expect_terminal_restored(term);
  EXPECT_FALSE(file_exists(game.cwd.path + "/game/SOUND.OLD"));
  EXPECT_EQ(read_file(game.cwd.path + "/game/SOUND.TRE"), bytes_of(binary("INFO\x93\x10")));
}

TEST(KeyOnTerminal, StoppedAtThePromptAndContinued) {
  // Ctrl-Z gives the shell its terminal back as it was; fg brings the raw
  // prompt back. A stop that cannot be caught leaves the terminal to the
  // shell, which puts it in line mode: the prompt takes raw mode again.
  for (int stop : {SIGTSTP, SIGSTOP}) {
    SCOPED_TRACE(stop);
    ArchiveGame game;
    Terminal term;
    pid_t job = start_as_job(term, game.cwd.path, "game");
    ASSERT_GT(job, 0);
    wait_for_prompt(term);
    ASSERT_EQ(kill(job, stop), 0);
    ASSERT_TRUE(wait_until([&] { return process_state(job) == 'T'; })) << "the program did not stop";
    if (stop == SIGTSTP) {
      expect_terminal_restored(term);
    } else {
      struct termios line_mode;
      ASSERT_EQ(tcgetattr(term.slave, &line_mode), 0);
      line_mode.c_lflag |= ECHO | ICANON;
      ASSERT_EQ(tcsetattr(term.slave, TCSANOW, &line_mode), 0);
    }
    ASSERT_EQ(kill(job, SIGCONT), 0);
    if (!wait_until([&] { return echo_is_off(term.slave); })) {
      kill(job, SIGKILL);
      finish(term);
      FAIL() << "the prompt did not take raw mode again";
    }
    ASSERT_EQ(write(term.master, "n", 1), 1);
    EXPECT_EQ(finish(term), 1);
    EXPECT_EQ(after_prompt(term), "No.\r\nExiting without conversion.\r\n");
    expect_terminal_restored(term);
  }
}

TEST(KeyOnTerminal, TranscriptIsTheSameOnTerminalPipeAndFile) {
  // Text characters of meta events must keep their place among the messages.
  const std::string archive = binary("INFO\xFF\x01\x03one\x93\x10\xFF\x03\x03two\xC3\x01\xFF\x05\x02" "3!\xFF\x2F\x00");
  ArchiveGame on_terminal(archive);
  Terminal term;
  start(term, on_terminal.cwd.path, "game");
  wait_for_prompt(term);
  ASSERT_EQ(write(term.master, "y", 1), 1);
  ASSERT_EQ(finish(term), 2);
  std::string terminal_text;
  for (size_t at = 0; at < term.output.size(); ++at) {
    if (term.output.compare(at, 2, "\r\n") != 0) terminal_text += term.output[at];
  }

  ArchiveGame on_pipe(archive);
  RunResult piped = run_program(HALVMT32_EXE, {"game"}, on_pipe.cwd.path, "y");
  // The terminal shows standard error too.
  EXPECT_EQ(piped.output, other_words(terminal_text));
  EXPECT_NE(piped.output.find("length 3 -one\n"), std::string::npos);

  ArchiveGame on_file(archive);
  RunResult to_file = run_program("/bin/sh", {"-c", "printf y | \"$0\" game > out.txt", HALVMT32_EXE},
                                  on_file.cwd.path, "");
  ASSERT_EQ(to_file.status, 2);
  Bytes written = read_file(on_file.cwd.path + "/out.txt");
  EXPECT_EQ(std::string(written.begin(), written.end()), piped.output);
}

}  // namespace
