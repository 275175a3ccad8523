/*
 * Starts the transfer agent with a pipe as its standard input, writes the message, closes the pipe
 * and waits for the exit code. The child is reaped even when the write fails, and a bad exit is
 * reported ahead of an incomplete write.
 */
#include "suite/mailsys/sendmail.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "suite/mailsys/write_all.h"

extern char** environ;

namespace mailsys {
Status RunSendmail(const std::string& program, std::string_view message) {
  int fds[2];
  // Close-on-exec keeps the child from inheriting the write end, which would hold its own input
  // open for good. The dup2 copy on standard input doesn't carry the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return Status::Fail(Error::kSendFailed, std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  std::string t = "-t", oi = "-oi";
  std::string prog = program;
  char* argv[] = {prog.data(), t.data(), oi.data(), nullptr};
  pid_t pid = -1;
  int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  if (err != 0) {
    close(fds[1]);
    return Status::Fail(Error::kSendFailed, program + ": " + std::strerror(err));
  }
  // A program that stops reading gives EPIPE here, not a signal: the GMime
  // start-up that built the message ignores SIGPIPE for the process.
  bool written = WriteAll(fds[1], message);
  // The program sees the end of its input only after this close, so it must come before the wait.
  close(fds[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Status::Fail(Error::kSendFailed, std::strerror(errno));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Status::Fail(Error::kSendFailed, program + " failed");
  }
  if (!written)
    return Status::Fail(Error::kSendFailed, program + " did not take the whole message");
  return Status::Ok();
}

}  // namespace mailsys
