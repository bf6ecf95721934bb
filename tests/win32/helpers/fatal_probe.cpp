// Ends with a fatal failure on a named thread.
#include "base/fatal.h"

int main() {
    fwh::set_thread_name("probe thread");
    fwh::fatal_failure("unable to create thread with 8MiB stack: probe");
}
