#pragma once
// Loopback ports for tests: the one way a test gets a port of 127.0.0.1.
// A port is held by a socket of this process from the moment it is chosen
// until the test ends (TestIsolation.h releases what is still held), so
// nothing else can bind it meanwhile; under ctest each test program also
// has a loopback network of its own (TestSupervisor.h), so no other test
// program can be handed it or answer on it.
namespace tw::test {

// Where a port is chosen: any port, or the raw printer ports 9000-9999.
enum class PortRange { Any, Raw };

// A port of 127.0.0.1 bound and not listening: a connection to it is
// refused, until the test ends or until listeningSocket(port) listens on it
// (a printer that is not listening yet). 0 when none could be bound.
int closedPort(PortRange range = PortRange::Any);

// A socket listening on 127.0.0.1, owned by the caller. On the port given:
// the socket closedPort() holds for it when there is one, else a new one
// (-1 when the port is taken). backlog: the listen queue; receiveBuffer:
// SO_RCVBUF, 0 for the system's default.
int listeningSocket(int port, int backlog = 8, int receiveBuffer = 0);
// The same on a port of range chosen here; *port is set to it.
int listeningSocket(PortRange range, int *port, int backlog = 8, int receiveBuffer = 0);

// Closes the sockets closedPort() still holds; run after each test.
void releaseHeldPorts();

} // namespace tw::test
