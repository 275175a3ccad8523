// The assertions take their arguments by reference, which a field of a packed
// record cannot bind to: this hands them a copy.
#pragma once

template <typename T>
T Field(T value) {
  return value;
}
