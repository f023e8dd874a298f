#pragma once
// A loopback-only network of the calling process's own: a new network
// namespace whose one interface, lo (127.0.0.0/8 and ::1), is up. The
// process and every program it starts afterwards see only it, so no port
// and no name lookup crosses to or from any other process of the machine.
// Root needs nothing more; any other user gets a user namespace around it
// in which it keeps its own user and group ids. Called before the process
// starts a thread.
#include <string>

namespace tw::test {

// Whether the process now has a network of its own; *why says why not.
bool enterPrivateNetwork(std::string *why);

} // namespace tw::test
