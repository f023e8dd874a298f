#pragma once
// What a test program adds to the tests' main (TestMain.cpp).
#include <QString>

namespace tw::test {

// A step the program takes once, before its application starts, for what
// the application needs from its start (an X server of the program's own).
// False, with *why, ends the run. Not taken when the program only lists its
// tests. A test program names its step with a static:
//   [[maybe_unused]] const bool taken = tw::test::beforeTheApplication(startXServer);
using StartStep = bool (*)(QString *why);
bool beforeTheApplication(StartStep step);

} // namespace tw::test
