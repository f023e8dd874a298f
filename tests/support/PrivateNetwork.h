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

// Where the process is once it has tried: in its own network; on the
// machine's, as before (no namespace could be made, or root left the one it
// made when a later step failed); or in a namespace it cannot leave and
// must not run its tests in (its ids unmapped, or lo down).
enum class Network { Private, Machines, Broken };

// Where the process is now; *why says what failed when it is not Private.
// For the tests of this failing: TW_TEST_BREAK_PRIVATE_NETWORK=ids or =lo
// makes the step that maps the ids, or brings lo up, fail.
Network enterPrivateNetwork(std::string *why);

} // namespace tw::test
