#pragma once
// The tests a program runs in one go share its process, under a supervisor:
// the program starts itself again as a child that runs them, and when the
// child crashes or ends in the middle of a test, the supervisor names that
// test as failed and starts a new child for the tests after it, so that one
// crash never hides the tests behind it. The child writes each test's start
// and end to a file the supervisor reads; a new child leaves out the tests
// the earlier ones began. The run fails when any child crashed.
//
// A program that runs one test, lists its tests or shows its help runs it
// itself; so does one started with TW_TEST_UNSUPERVISED=1 (under a debugger).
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

} // namespace tw::test
