// Next-link gathering, run with the object model built under
// AddressSanitizer: entries of a later page are moved into the first page,
// the later page and its parsed document are dropped, and the entries are
// then copied and written; entries kept after their feed stay readable.
#include "GDataTestSupport.h"
#include "gdata/GDataDocs.h"

#include <gtest/gtest.h>

// Qt keeps some process-wide allocations until exit; only memory errors count here.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

using namespace tw;
using C = GDataClasses;

namespace {

std::shared_ptr<GDataFeedBase> parseFeed(const QByteArray &data)
{
    auto feed = GDataFeedBase::feedWithXMLData(data, C::GDataFeedDocList());
    EXPECT_TRUE(feed);
    return feed;
}

} // namespace

TEST(NextLinkGathering, EntriesMovedBetweenPagesOutliveTheirPage)
{
    const QByteArray data = test::readFixture(QStringLiteral("doclist.xml"));
    auto page1 = parseFeed(data);
    ASSERT_TRUE(page1);
    const qsizetype before = page1->entries().size();
    {
        auto page2 = parseFeed(data);
        ASSERT_TRUE(page2);
        for (const auto &entry : page2->entries()) {
            entry->setParent(nullptr);
            page1->addEntry(entry);
        }
    } // page 2 and its document are gone
    ASSERT_EQ(page1->entries().size(), 2 * before);
    const auto moved = page1->entries()[before + 1];
    EXPECT_EQ(moved->parent(), page1);
    const auto copy = moved->copyAs<GDataEntryBase>();
    EXPECT_TRUE(copy->isEqual(*moved));
    const QString xml = copy->XMLElement().XMLString();
    EXPECT_TRUE(xml.contains(QStringLiteral("an unknown child"))) << xml.toStdString();
    const QByteArray whole = page1->XMLDocument().XMLData();
    EXPECT_EQ(whole.count("an unknown child"), 2);

    // An entry kept after its feed is gone: no parent, everything readable.
    std::shared_ptr<GDataEntryBase> kept = page1->entries()[1];
    page1.reset();
    EXPECT_EQ(kept->parent(), nullptr);
    EXPECT_TRUE(kept->completeNamespaces().isEmpty());
    EXPECT_TRUE(kept->XMLElement().XMLString().contains(QStringLiteral("an unknown child")));
}
