// The saved printers in the settings file: unique names, the default
// printer's rules, deleting, the upgrade of older records, and the file
// read again by a second store and after damage.
#include "printdialog/PrinterStore.h"

#include "printdialog/PrinterRecord.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// Each test gets its own settings file in a temporary directory, with a store working on it. The
// members are built in the order they stand: defaults calls path(), which reads dir, and store
// takes defaults, so moving dir below them would use it before it exists. Destruction runs the
// other way, so the directory goes last.
struct StoreFixture : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.filePath("tidewren.plist"); }
    UserDefaults defaults{path()};
    PrinterStore store{defaults};

    // Takes the same way as the form does, from form to record to store, and returns the name the
    // store settled on. That may differ from the address: a second "A" comes back as "A-1".
    QString add(const QString &address)
    {
        PrinterForm form;
        form.address = address;
        return store.addPrinter(makePrinterRecord(form, {}), address).value(PrinterKey::HostName).toString();
    }
    // The names in list order, so that a comparison checks the places of the records as well as
    // their names.
    QStringList names() const
    {
        QStringList list;
        for (const QVariant &r : store.printers())
            list << r.toMap().value(PrinterKey::HostName).toString();
        return list;
    }
};

} // namespace

TEST_F(StoreFixture, SameAddressGetsSuffixesAndTheNewestIsDefault)
{
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(add("A"), "A");
    EXPECT_EQ(add("A"), "A-1");
    EXPECT_EQ(add("A"), "A-2");
    EXPECT_EQ(store.defaultPrinter(), "A-2");
    // The suffix goes on the wanted name, never on an earlier candidate.
    EXPECT_EQ(add("A-1"), "A-1-1");
    // "B" is free, so it comes back unchanged. Asking for a name adds no record, as the list below
    // shows.
    EXPECT_EQ(store.changeDisplayName("B"), "B");
    EXPECT_EQ(names(), (QStringList{"A", "A-1", "A-2", "A-1-1"}));
}

TEST_F(StoreFixture, DeletingMovesTheDefaultByTheRules)
{
    add("A");
    add("B");
    add("C");
    // The last one added, C, is the default at this point. Choosing A makes the next call delete
    // the default.
    store.setDefaultPrinter("A");
    EXPECT_TRUE(store.deletePrinter(0)); // the default, first of three
    EXPECT_EQ(store.defaultPrinter(), "B");

    // The list is now B, C, so index 1 means C. The result tells whether the default was deleted,
    // not whether a record was: C goes, yet the answer is false.
    EXPECT_FALSE(store.deletePrinter(1)); // C, not the default
    EXPECT_EQ(store.defaultPrinter(), "B");
    EXPECT_EQ(names(), QStringList{"B"});

    add("D");
    EXPECT_TRUE(store.deletePrinter(1)); // the default, not first: the first becomes it
    EXPECT_EQ(store.defaultPrinter(), "B");

    EXPECT_TRUE(store.deletePrinter(0)); // the last one
    // With no record left the key itself is removed, not set to an empty name.
    EXPECT_FALSE(defaults.hasKey(kDefaultPrinterKey));
    EXPECT_EQ(store.count(), 0);
    EXPECT_FALSE(store.deletePrinter(0));
}

TEST_F(StoreFixture, UpdateFindsTheRecordByNameAndAddsOneDeletedMeanwhile)
{
    add("A");
    add("B");
    // A copy taken while B is at index 1. After the deletion that index is stale, and only the
    // name still leads to the record.
    QVariantMap b = store.printerAt(1);
    store.deletePrinter(0); // B moves to index 0 behind the form's back
    b[PrinterKey::PrinterName] = "Model";
    store.updatePrinter("B", b, "B");
    EXPECT_EQ(names(), QStringList{"B"});
    EXPECT_EQ(store.printerAt(0).value(PrinterKey::PrinterName), "Model");

    // A new name is made unique; the record keeps its place.
    add("C");
    // "C" belongs to the other record, so the new name becomes "C-1". Adding C had made C the
    // default; the update moves the default to the record it wrote.
    const QVariantMap renamed = store.updatePrinter("B", store.printerAt(0), "C");
    EXPECT_EQ(renamed.value(PrinterKey::HostName), "C-1");
    EXPECT_EQ(names(), (QStringList{"C-1", "C"}));
    EXPECT_EQ(store.defaultPrinter(), "C-1");

    store.deletePrinter(0);
    // No record has this name any more, so the update appends it behind C. "C-1" is free again and
    // gets no further suffix.
    store.updatePrinter("C-1", renamed, "C-1");
    EXPECT_EQ(names(), (QStringList{"C", "C-1"}));
}

TEST_F(StoreFixture, SuppliesReadingReplacesOnlyThatRecordsReading)
{
    add("A");
    add("B");
    const QVariantList levels{QVariantMap{{"prtMarkerSuppliesLevel", 50}}};
    store.storeSupplies(store.printerAt(0), levels, "today");
    EXPECT_EQ(store.printerAt(0).value(PrinterKey::SuppliesLevel).toList(), levels);
    EXPECT_EQ(store.printerAt(0).value(PrinterKey::SuppliesLevelDate), "today");
    EXPECT_FALSE(store.printerAt(1).contains(PrinterKey::SuppliesLevel));
    EXPECT_EQ(names(), (QStringList{"A", "B"}));
}

TEST_F(StoreFixture, AReadingForADeletedRecordReAddsItFromTheFormButNotFromTheDialog)
{
    add("A");
    add("B");
    const QVariantMap gone = store.printerAt(1);
    store.deletePrinter(1);
    const QVariantList levels{QVariantMap{{"prtMarkerSuppliesLevel", 50}}};
    // updateSupplies has only a name to go by, so it can do no more than report false.
    // storeSupplies below is given the whole record and can append it again.
    EXPECT_FALSE(store.updateSupplies("B", levels, "today"));
    EXPECT_EQ(names(), QStringList{"A"});
    store.storeSupplies(gone, levels, "today");
    EXPECT_EQ(names(), (QStringList{"A", "B"}));
    EXPECT_EQ(store.printerAt(1).value(PrinterKey::SuppliesLevel).toList(), levels);
}

TEST_F(StoreFixture, OlderRecordsGainTheirAddressKey)
{
    // One record for each case: a plain address, a Bonjour name, and an address key already there.
    // The third has a host name unlike its address, so overwriting the key with "N" would show.
    defaults.setObject(QVariantList{QVariantMap{{"Host Name", "10.0.0.5"}},
                                    QVariantMap{{"Host Name", "Jet"}, {"Bonjour Mode", true}},
                                    QVariantMap{{"Host Name", "N"}, {"Printer IPAddress", "10.0.0.9"}}},
                       kPrintersKey);
    store.upgradeRecords();
    EXPECT_EQ(store.printerAt(0).value(PrinterKey::PrinterIPAddress), "10.0.0.5");
    EXPECT_EQ(store.printerAt(1).value(PrinterKey::PrinterBonjourName), "Jet");
    EXPECT_FALSE(store.printerAt(1).contains(PrinterKey::PrinterIPAddress));
    EXPECT_EQ(store.printerAt(2).value(PrinterKey::PrinterIPAddress), "10.0.0.9");
    // Reading the file afresh proves that the upgrade was written and not just held in memory.
    UserDefaults reread(path());
    EXPECT_EQ(PrinterStore(reread).printerAt(0).value(PrinterKey::PrinterIPAddress), "10.0.0.5");
}

TEST_F(StoreFixture, EntriesThatAreNoRecordsStayUnlisted)
{
    defaults.setObject(QVariantList{"junk", QVariantMap{{"Host Name", "A"}}, 7}, kPrintersKey);
    EXPECT_EQ(store.count(), 1);
    add("B");
    // Index 1 counts listed records only. Used directly on the stored array it would hit A, which
    // comes after "junk". The foreign entries must keep their places.
    EXPECT_TRUE(store.deletePrinter(1));
    EXPECT_EQ(defaults.arrayForKey(kPrintersKey), (QVariantList{"junk", QVariantMap{{"Host Name", "A"}}, 7}));
}

TEST_F(StoreFixture, SecondStoreOnTheFileSeesTheSameList)
{
    add("A");
    add("B");
    store.setDefaultPrinter("A"); // the row tap is written too
    UserDefaults second(path());
    PrinterStore other(second);
    EXPECT_EQ(other.printers(), store.printers());
    EXPECT_EQ(other.defaultPrinter(), "A");
}

TEST_F(StoreFixture, DamagedFileIsKeptAsideAndTheStoreStartsEmpty)
{
    add("A");
    QFile file(path());
    // Cuts the file short behind the back of the store that wrote it. Only the objects made from
    // here on read the damage.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<plist><dict><key>Printers</key><array>"); // cut short
    file.close();

    UserDefaults reread(path());
    PrinterStore damaged(reread);
    EXPECT_EQ(damaged.count(), 0);
    const QStringList aside = QDir(dir.path()).entryList({"tidewren.plist.damaged-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "<plist><dict><key>Printers</key><array>");

    PrinterForm form;
    form.address = "B";
    // The first write after the damage makes a good file again, so neither this nor the next
    // reading sets a second copy aside.
    damaged.addPrinter(makePrinterRecord(form, {}), "B");
    EXPECT_EQ(QDir(dir.path()).entryList({"tidewren.plist.damaged-*"}).size(), 1);
    UserDefaults after(path());
    EXPECT_EQ(PrinterStore(after).count(), 1);
}
