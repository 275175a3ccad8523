// Numbers of the transport library's texts.
#pragma once

enum LslangId : unsigned {
#define LSTR(id, name, text) name = id,
#include "core.inc"
#include "serial.inc"
#include "tcp.inc"
#include "vnrp.inc"
#undef LSTR
};
