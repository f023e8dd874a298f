// The contacts store read on two threads while an import writes new cards:
// every reader sees a whole snapshot.
#include "platform/contacts/AddressBook.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tw;

TEST(AddressBookConcurrent, ReadersOnTwoThreadsWhileImporting)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("AddressBook"));
    // The readers' only precondition: record 1, last name First, exists before either thread
    // starts. N lists the last name first, so "First;One" gives lastName First.
    ASSERT_TRUE(AddressBook::importData("BEGIN:VCARD\nN:First;One;;;\nEND:VCARD\n", folder).ok);
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    auto reader = [&] {
        while (!stop) {
            const auto book = AddressBook::open(folder);
            const ABPerson *p = book->personWithRecordID(1);
            // A missing record and a wrong name both count, as either would mean a half-written
            // store was read.
            misses += !p || p->lastName != u"First";
            (void)book->people();
        }
    };
    std::thread a(reader), b(reader);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(AddressBook::importData("BEGIN:VCARD\nN:More;Some" + QByteArray::number(i) + ";;;\nEND:VCARD\n", folder).ok);
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(misses, 0);
    // The seed card and 20 imports, each with its own first name, make 21.
    EXPECT_EQ(AddressBook::open(folder)->people().size(), 21u);
}
