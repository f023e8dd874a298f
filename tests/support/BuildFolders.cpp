/*
 * Finds the source and build folders, each from an environment variable or else a compiled-in
 * default, and names programs under the build folder.
 */
#include "support/TestSupport.h"

namespace tw::test {

QString sourceDir() { return qEnvironmentVariable("TW_SOURCE_DIR", QStringLiteral(TW_DEFAULT_SOURCE_DIR)); }
QString buildDir() { return qEnvironmentVariable("TW_BUILD_DIR", QStringLiteral(TW_DEFAULT_BUILD_DIR)); }
QString builtProgram(const char *relative) { return buildDir() + QLatin1Char('/') + QString::fromUtf8(relative); }

} // namespace tw::test
