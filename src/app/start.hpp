// Start-up: the command line, then the shared state, the commands and the
// page host.
#pragma once

namespace app {

int run(int argc, char** argv);

}  // namespace app
