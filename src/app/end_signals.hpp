// Requests to end (SIGTERM, SIGINT) for a process that no page host ends:
// the handler only writes the signal's number to a pipe, and the main
// thread, waiting on that pipe, then ends the program in order.
#pragma once

#include <expected>
#include <string>

namespace app::end_signals {

// Creates the pipe and installs the handlers; from then on SIGTERM and
// SIGINT no longer end the process by themselves.
std::expected<void, std::string> install();

// Blocks until one of the signals arrives and answers its number; the
// signals then have their default action again, so a second one ends the
// process at once should the orderly end hang.
int wait();

// "SIGTERM" or "SIGINT".
std::string name(int sig);

}  // namespace app::end_signals
