#pragma once
// Under ctest (TW_TEST_SUPERVISE=1, which tw_test puts in the tests'
// environment) a test program supervises the tests it runs:
//
// - it takes a loopback-only network of its own (PrivateNetwork.h), which
//   the programs and peers its tests start share, so that no port and no
//   name lookup crosses from one test program to another;
// - it starts itself again, by its own path, as a child that runs the
//   tests; when the child crashes or ends in the middle of a test, the
//   supervisor names that test as failed and starts a new child for the
//   tests after it, so that one crash hides no test behind it;
// - whatever a child left running (the peers of a test stopped by its time
//   limit, a server started in a session of its own) is ended once the
//   child has gone: the supervisor is the subreaper of everything under it;
// - each child's results are kept: each records its tests and their
//   failures as they come and writes its XML report to a file of its own
//   (both files in memory, so that a run killed leaves nothing behind); the
//   supervisor writes the report the run asked for, by --gtest_output or
//   GTEST_OUTPUT, in XML or JSON, to a file or a folder, as gtest would;
//   a run of several children ends with one list of every test that failed
//   in any of them.
//
// The supervisor alone reports a test that ended its child. A program
// started any other way (by hand, under a debugger) runs its tests itself,
// in one process and on the machine's network; so does one that lists its
// tests or shows its help. Under valgrind (ctest -T memcheck) a program
// takes its network and runs its tests itself, in the process valgrind
// checks.
namespace tw::test {

// Called first in main(), before anything starts a thread: the program's
// exit code when this process supervised the run, or -1 when it is to run
// the tests itself.
int superviseTests(int argc, char **argv);

// In a child, after gtest has read its flags: leaves out the tests earlier
// children began and records this one's. Nothing in a process that runs its
// tests itself. Before the test isolation (TestIsolation.h), so that a
// test's end is recorded after what it left behind has gone.
void takeSupervisedTests();

// Whether a supervisor watches this process (and reports a crash).
bool supervised();

} // namespace tw::test
