// The program's orderly end, on every path that ends it normally: the
// page's browser goes first, then what runs is cancelled and waited for
// (the pool of asynchronous commands joined, the index cache's writer too).
#pragma once

#include "command_layer/shared_state.hpp"

namespace app {

// Leaves no thread of this program's own work running; the caller then
// ends the process. Never call it from a worker of the pool. Called again,
// or from two threads at once, it returns once the first call has ended.
void shut_down(command_layer::SharedState& state);

}  // namespace app
