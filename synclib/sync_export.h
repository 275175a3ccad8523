// Marks what libdbrelay.so exports; everything else in the library is hidden.
#pragma once

#define SYNC_API __attribute__((visibility("default")))
