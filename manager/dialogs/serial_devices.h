// The serial devices the manager keeps track of while it runs, so that a
// cradle plugged in on a USB serial adapter becomes the cradle port, and one
// pulled out gives the port back. A device is tracked while its node
// (ttyS*, ttyUSB*, ttyACM*) is in the device folder.
#pragma once

#include <string>
#include <vector>

#include "manager/dialogs/serial_scan.h"

namespace setup {

struct SerialDevice {
  std::string keyName;    // the node's name, as ttyUSB0
  std::string driverKey;  // its serial/by-id name when udev gave it one, else empty
  std::string portName;   // its device path, as the port lists offer it
  bool operator==(const SerialDevice&) const = default;
};

class SerialDeviceList {
 public:
  explicit SerialDeviceList(std::string devRoot = kDevRoot) : devRoot_(std::move(devRoot)) {}

  // Appends each device not yet listed and makes it current (the last new
  // one stays current). True when one was new and noteArrival is set: the
  // caller then has an arrival for the poll.
  bool Scan(bool noteArrival);
  // Lists the devices present again, keeping the current one. When the
  // current device went, it is emptied; true when its port was the cradle
  // port (the conduit registry's), which leaves a removal for the poll.
  bool Rescan();
  // The first listed device on that port (case-sensitive) becomes current;
  // otherwise nothing changes.
  void Select(const std::string& portName);

  const std::vector<SerialDevice>& devices() const { return devices_; }
  const SerialDevice& current() const { return current_; }
  const std::string& devRoot() const { return devRoot_; }

 private:
  std::vector<SerialDevice> Present() const;

  std::string devRoot_;
  std::vector<SerialDevice> devices_;
  SerialDevice current_;
};

}  // namespace setup
