// The daemon's supervisor: detaches, then keeps starting the worker at its
// fixed path (with an empty environment) until it has ended 12 times, and
// passes SIGINT / SIGQUIT on to it.
#pragma once

namespace brs::daemon {

// Never returns: exits with 0 on SIGINT / SIGQUIT, 1 when it gives up, -1
// when it cannot detach. debug passes "-dc" instead of "-c" to the worker.
[[noreturn]] void runSupervisor(bool debug);

}  // namespace brs::daemon
