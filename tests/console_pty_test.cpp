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

#include "test_support.h"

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
void start(Terminal& term, const std::string& cwd, const std::string& game_dir) {
  ASSERT_EQ(openpty(&term.master, &term.slave, nullptr, nullptr, nullptr), 0);
  term.pid = fork();
  if (term.pid == 0) {
    setsid();
    ioctl(term.slave, TIOCSCTTY, 0);
    dup2(term.slave, 0);
    dup2(term.slave, 1);
    dup2(term.slave, 2);
    close(term.master);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execl(HALVMT32_EXE, HALVMT32_EXE, game_dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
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

struct GameDir {
  explicit GameDir(const std::string& archive = binary("INFO\x93\x10")) {
    make_dir(cwd.path + "/game");
    write_file(cwd.path + "/game/SOUND.TRE", archive);
    write_file(cwd.path + "/PATCHHLV.TXT", identity_table_text());
  }
  ScratchDir cwd;
};

TEST(KeyOnTerminal, AnswerIsNotEchoedAndNeedsNoEnter) {
  struct KeyCase {
    const char* why;
    std::string keys;
  };
  const KeyCase cases[] = {{"letter", "n"}, {"cursor key", "\x1b[A"}, {"function key", "\x1b[15~"}};
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.why);
    GameDir game;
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
  GameDir game;
  Terminal term;
  start(term, game.cwd.path, "game");
  wait_for_prompt(term);
  ASSERT_EQ(write(term.master, "y", 1), 1);
  EXPECT_EQ(finish(term), 2);
  EXPECT_EQ(after_prompt(term).rfind("\r\nNow Backing up the original sound file.", 0), 0u) << term.output;
  expect_terminal_restored(term);
}

TEST(KeyOnTerminal, InterruptAtThePromptRestoresTheTerminal) {
  GameDir game;
  Terminal term;
  start(term, game.cwd.path, "game");
  wait_for_prompt(term);
  ASSERT_EQ(write(term.master, "\x03", 1), 1);  // Ctrl-C
  EXPECT_EQ(finish(term), 128 + SIGINT);
  expect_terminal_restored(term);
  EXPECT_FALSE(file_exists(game.cwd.path + "/game/SOUND.OLD"));
  EXPECT_EQ(read_file(game.cwd.path + "/game/SOUND.TRE"), bytes_of(binary("INFO\x93\x10")));
}

TEST(KeyOnTerminal, TranscriptIsTheSameOnTerminalPipeAndFile) {
  // Text characters of meta events must keep their place among the messages.
  const std::string archive = binary("INFO\xFF\x01\x03one\x93\x10\xFF\x03\x03two\xC3\x01\xFF\x05\x02" "3!\xFF\x2F\x00");
  GameDir on_terminal(archive);
  Terminal term;
  start(term, on_terminal.cwd.path, "game");
  wait_for_prompt(term);
  ASSERT_EQ(write(term.master, "y", 1), 1);
  ASSERT_EQ(finish(term), 2);
  std::string terminal_text;
  for (size_t at = 0; at < term.output.size(); ++at) {
    if (term.output.compare(at, 2, "\r\n") != 0) terminal_text += term.output[at];
  }

  GameDir on_pipe(archive);
  RunResult piped = run_program(HALVMT32_EXE, {"game"}, on_pipe.cwd.path, "y");
  EXPECT_EQ(piped.output, terminal_text);
  EXPECT_NE(piped.output.find("length 3 -one\n"), std::string::npos);

  GameDir on_file(archive);
  RunResult to_file = run_program("/bin/sh", {"-c", "printf y | \"$0\" game > out.txt", HALVMT32_EXE},
                                  on_file.cwd.path, "");
  ASSERT_EQ(to_file.status, 2);
  Bytes written = read_file(on_file.cwd.path + "/out.txt");
  EXPECT_EQ(std::string(written.begin(), written.end()), piped.output);
}

}  // namespace
