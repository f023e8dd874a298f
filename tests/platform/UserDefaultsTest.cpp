/*
 * Checks a key-value store kept in a property list file, both in memory and after a reload. The
 * tests work in a fresh temporary directory, change values through one object, call synchronize()
 * to write them out, and then open a second object on the same path to see what really reached the
 * file. Damaged input and use from several threads at once are covered as well.
 */
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tw;

TEST(UserDefaults, AbsentAndRegisteredValues)
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath("prefs.plist"));
    EXPECT_FALSE(d.objectForKey("Default PaperSize").isValid());
    EXPECT_EQ(d.integerForKey("Address Format"), 0);
    EXPECT_FALSE(d.boolForKey("Restriction Web"));
    EXPECT_TRUE(d.stringForKey("Default PaperSize").isNull());

    d.registerDefaults({{"Default PaperSize", QStringLiteral("A4")}});
    EXPECT_EQ(d.stringForKey("Default PaperSize"), "A4");
    // Registered values are a fallback for reads: stringForKey() finds "A4", while hasKey() still
    // reports the key as not set.
    EXPECT_FALSE(d.hasKey("Default PaperSize"));
    ASSERT_TRUE(d.synchronize());
    UserDefaults reloaded(d.path());
    EXPECT_FALSE(reloaded.objectForKey("Default PaperSize").isValid()) << "registered defaults are not written";
}

TEST(UserDefaults, ValuesSurviveReloadWithTheirTypes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.plist");
    {
        // The inner block destroys this object before the path is opened again, so the checks
        // after it see what was read from the file.
        UserDefaults d(path);
        d.setBool(true, "Restriction Web");
        d.setInteger(3, "Web High Resolution");
        d.setDouble(0.5, "Scale");
        d.setObject(QStringLiteral("A4"), "Default PaperSize");
        d.setObject(QVariantList{QVariantMap{{"Host Name", QStringLiteral("lp")}}}, "Printers");
        d.setObject(QStringLiteral("gone"), "Removed");
        d.removeObjectForKey("Removed");
        ASSERT_TRUE(d.synchronize());
    }
    UserDefaults d(path);
    EXPECT_EQ(d.objectForKey("Restriction Web").typeId(), QMetaType::Bool);
    EXPECT_TRUE(d.boolForKey("Restriction Web"));
    // An integer comes back as a 64-bit value, and the exact type id matters: a boolean must not
    // return as the number 1.
    EXPECT_EQ(d.objectForKey("Web High Resolution").typeId(), QMetaType::LongLong);
    EXPECT_EQ(d.integerForKey("Web High Resolution"), 3);
    EXPECT_EQ(d.objectForKey("Scale").typeId(), QMetaType::Double);
    EXPECT_EQ(d.stringForKey("Default PaperSize"), "A4");
    EXPECT_EQ(d.arrayForKey("Printers").value(0).toMap().value("Host Name").toString(), "lp");
    EXPECT_FALSE(d.hasKey("Removed"));
}

namespace {

// Global because qInstallMessageHandler() takes a plain function pointer, which cannot carry
// captured state.
QStringList g_warnings;

void collectWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        g_warnings.append(message);
}

} // namespace

TEST(UserDefaults, DamagedFileIsKeptAsideAndTheStoreStartsEmpty)
{
    const QByteArray damaged[] = {
        "<plist version=\"1.0\"><dict><key>Printers</key><array><dict>", // cut off mid-write
        "<plist version=\"1.0\"><array/></plist>", // no dictionary
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.plist");
    for (const QByteArray &bytes : damaged) {
        SCOPED_TRACE(bytes.constData());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        g_warnings.clear();
        // The handler is in place only while the constructor loads the file, so the count below
        // covers the load and nothing else.
        const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
        UserDefaults d(path);
        qInstallMessageHandler(previous);

        EXPECT_TRUE(d.dictionaryRepresentation().isEmpty());
        // The damaged file has left its path, so the synchronize() below creates a new one instead
        // of overwriting the evidence.
        EXPECT_FALSE(QFile::exists(path));
        ASSERT_EQ(g_warnings.size(), 1);
        EXPECT_TRUE(g_warnings[0].contains(path)) << g_warnings[0].toStdString();
        d.setBool(true, "Restriction Web");
        ASSERT_TRUE(d.synchronize());
    }
    // Both damaged files are kept, each under its own time-stamped name.
    const QStringList aside = QDir(dir.path()).entryList({"prefs.plist.damaged-*"}, QDir::Files, QDir::Name);
    // Two rounds can fall within the same second, so the names must differ by more than the time;
    // the pattern below has no end anchor and lets a suffix follow.
    ASSERT_EQ(aside.size(), 2);
    EXPECT_TRUE(aside[0].contains(QRegularExpression("^prefs\\.plist\\.damaged-\\d{8}-\\d{6}")));
    QByteArray kept[2];
    for (int i = 0; i < 2; ++i) {
        QFile file(dir.filePath(aside[i]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        kept[i] = file.readAll();
    }
    // Name order need not be the order of creation, so either pairing is accepted.
    EXPECT_TRUE((kept[0] == damaged[0] && kept[1] == damaged[1]) || (kept[0] == damaged[1] && kept[1] == damaged[0]));
    EXPECT_TRUE(UserDefaults(path).boolForKey("Restriction Web"));
}

TEST(UserDefaults, ConcurrentWritersAndReader)
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath("prefs.plist"));
    constexpr int kKeys = 2000;
    std::atomic<bool> done{false};
    // Each writer has its own key prefix, so no write replaces another's. It saves at i = 0, 500,
    // 1000 and 1500, while the other threads may be using the store.
    auto writer = [&d](const char *prefix) {
        for (int i = 0; i < kKeys; ++i) {
            d.setInteger(i, QStringLiteral("%1 %2").arg(prefix).arg(i));
            if (i % 500 == 0)
                d.synchronize();
        }
    };
    std::thread reader([&] {
        long long seen = 0;
        while (!done.load())
            seen += d.integerForKey(QStringLiteral("a %1").arg(seen % kKeys)) + d.dictionaryRepresentation().size();
    });
    std::thread a(writer, "a");
    std::thread b(writer, "b");
    a.join();
    b.join();
    // Set after both writers have ended, so the reader overlaps their work; its loop has no other
    // way out.
    done = true;
    reader.join();

    for (int i = 0; i < kKeys; i += 97) {
        EXPECT_EQ(d.integerForKey(QStringLiteral("a %1").arg(i)), i);
        EXPECT_EQ(d.integerForKey(QStringLiteral("b %1").arg(i)), i);
    }
    ASSERT_TRUE(d.synchronize());
    UserDefaults reloaded(d.path());
    // 2000 keys from each writer make 4000; a smaller count would mean that a save or a concurrent
    // insert lost some.
    EXPECT_EQ(reloaded.dictionaryRepresentation().size(), 2 * kKeys);
}
