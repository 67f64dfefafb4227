// A small program that checks the host end to end: it takes over the timer, polls and reads
// keys through DOS, prints lines, and ends with an exit code of its own.
#pragma once

namespace probe {

// Prints "PROBE", its arguments, one line per key ("key 97", "key 0 80" for an extended key),
// until Escape; then the milliseconds its 1000 Hz timer counted and "café" (CP437 82h). Ends
// with the number of keys read as its exit code, or 99 when no Escape came in a minute.
void ProbeMain();

}  // namespace probe
