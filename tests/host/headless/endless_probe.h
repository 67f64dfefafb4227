// A program that runs until it is stopped: it prints "READY", then waits for a key (a declared
// wait on the console status) with a speaker tone of about 440 Hz playing, and ends with the
// key's code. A headless
// run of it ends only at its limit or by a signal.
#pragma once

namespace endless {

void EndlessMain();

}  // namespace endless
