#pragma once
// The tests of one program share its process (tw_test in CMakeLists.txt
// groups them), and each still starts as if the process were its own:
//
// - after each test, what it left behind goes: its top-level windows are
//   hidden and the objects put away with deleteLater deleted, the
//   application home is emptied and the settings read again from it, and
//   what the program keeps process-wide is made again from them (a
//   signed-in session; the tests of a module say how, resetAfterEachTest);
// - the ports it held go (TestPorts.h);
// - a test that crashes the program, or ends it in the middle, is named
//   before the program goes, so the run fails with that name (by the
//   supervisor where there is one, TestSupervisor.h);
// - once the program's time limit has come (timeLeftMs(), TestSupport.h),
//   the test that waited fails and the tests after it are skipped.
//
// What a suite sets up for all its tests (a session bus) lives as long as
// the suite. Tests with peers run one to a process (tw_test).
#include <functional>

namespace tw::test {

// Runs reset after each test, once the settings are read again. The test code of a
// module that keeps state process-wide registers it once, from a static
// initializer; answers true, for that initializer.
bool resetAfterEachTest(std::function<void()> reset);

// Adds the listener to gtest's; main() calls it once, before RUN_ALL_TESTS.
void installTestIsolation();

} // namespace tw::test
