// A hand between the desktop and the simulated handheld's command layer:
// every command that arrives is noted, and the n-th arrival of a command can
// be made to fail. A fixture takes it as a base and answers its transport
// through AnswerThrough.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "tests/handheld/commands/command_layer.h"

namespace testsupport {

class CommandFaults {
 public:
  // The occurrence-th arrival (from 1) of the command fails with a handheld
  // error word, or drops the link when the word is 0.
  void FailCommand(uint8_t command, int occurrence, uint16_t error) {
    failures[{command, occurrence}] = error;
  }
  int Count(uint8_t command) const {
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
  }

  std::vector<uint8_t> commands;
  std::map<std::pair<uint8_t, int>, uint16_t> failures;

 protected:
  handheld::Answer AnswerThrough(handheld::CommandLayer& layer, const handheld::Bytes& request) {
    const uint8_t command = request.empty() ? 0 : request[0];
    commands.push_back(command);
    auto it = failures.find({command, Count(command)});
    if (it != failures.end()) {
      const uint32_t next = layer.CommandsReceived() + 1;
      layer.AddFault(it->second == 0 ? handheld::Fault::Drop(next)
                                     : handheld::Fault::Error(next, it->second));
    }
    return layer.Handle(request);
  }
};

}  // namespace testsupport
