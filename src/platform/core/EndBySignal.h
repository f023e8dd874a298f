#pragma once
// How a program ends that a signal asked to end (SIGTERM from a session
// that logs out, Ctrl-C) once it has done what it must first: by that
// signal, with its default action, so that whoever sent it sees it ended so.

namespace tw {

[[noreturn]] void endBySignal(int signal);

} // namespace tw
