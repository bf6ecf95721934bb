#pragma once
// Ending the process where nothing may be unwound.

namespace fwh {

// Flushes standard output and error, then ends the process with code at once:
// no exit handlers, no destructors, whatever detached threads are doing.
// A build with AddressSanitizer first runs the leak check that the skipped
// exit handlers would have run.
[[noreturn]] void exit_process(int code);

}  // namespace fwh
