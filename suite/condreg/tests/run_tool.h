// Runs a built command-line tool as a child process, without a shell, and
// gives back its exit status and what it wrote.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files/read_file.h"

namespace testsupport {

struct ToolRun {
  int status = -1;  // the exit status, or -1 when it did not exit
  std::string out, err;
};

inline ToolRun RunTool(const std::string& program, const std::vector<std::string>& args,
                       const std::string& scratch) {
  std::string outPath = scratch + "/tool.out", errPath = scratch + "/tool.err";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ToolRun run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  platform::ReadFile(outPath, 1 << 20, run.out);
  platform::ReadFile(errPath, 1 << 20, run.err);
  return run;
}

}  // namespace testsupport
