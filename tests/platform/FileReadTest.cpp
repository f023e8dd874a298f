// Files read whole under a memory limit: a file that memory cannot hold is
// not read, and the failure says memory ran short (and leaves the note that
// printjob and the desktop program report), instead of ending the process.
#include "platform/core/FileRead.h"
#include "platform/core/MemoryShort.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_ADDRESS_SANITIZER 1
#endif
#endif

// AddressSanitizer reserves far more address space than any limit leaves.
#ifndef TW_ADDRESS_SANITIZER
TEST(FileReadUnderALimit, AFileMemoryCannotHoldFailsWithTheReason)
{
    // 256 MB of holes: no room on the disk, all of it in memory once read.
    QTemporaryDir dir;
    const QString path = dir.filePath("large.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(qint64(256) << 20));
    file.close();
    // In a child, whose address space is limited to what it holds now and 64 MB.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const tw::MemoryInUse use = tw::memoryInUse();
        const rlimit limit{use.addressSpace + (64 << 20), use.addressSpace + (64 << 20)};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        const tw::FileContents read = tw::readRegularFile(path, qint64(1) << 30);
        const bool said = read.error == QStringLiteral("memory ran short reading %1 (256 MB)").arg(path);
        const bool noted = tw::takeMemoryShort() == read.error;
        _exit(!read.ok() && read.bytes.isEmpty() && said ? (noted ? 0 : 2) : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not that reason, 2: no note, 3: no limit";
}
#endif
