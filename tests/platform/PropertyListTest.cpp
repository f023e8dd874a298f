/*
 * Checks the XML property list reader and writer, both against each other and against Python's
 * plistlib, so that an error shared by the two sides does not go unseen. Values pass as QVariant
 * trees, in memory or through files in a temporary directory. Bad input must give an error text
 * and no result, and a refused write must leave the file already on disk as it was. The tests with
 * plistlib need python3 to be found by the test run.
 */
#include "platform/core/PropertyList.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// A dictionary with the value kinds the tests rely on, shared by the round trip, the Python check
// and the file that a refused write must keep.
QVariantMap sample()
{
    // The values are picked for their edges: markup characters that need escaping, an empty text,
    // a number too large for 32 bits, and nested containers. The bytes are given with their length
    // of 4 because the first one is NUL, which would otherwise end them at once.
    return QVariantMap{
        {"String", QStringLiteral("Grüße & <tags>")},
        {"Empty", QStringLiteral("")},
        {"Integer", qlonglong(-42)},
        {"Big", qlonglong(1) << 40},
        {"Real", 595.5},
        {"Yes", true},
        {"No", false},
        {"Date", QDateTime(QDate(2026, 12, 12), QTime(18, 3, 49), Qt::UTC)},
        {"Data", QByteArray("\x00\x01\xfe\xff", 4)},
        {"Array", QVariantList{qlonglong(1), QStringLiteral("two"), QVariantMap{{"three", 3.25}}}},
        {"Dict", QVariantMap{{"Host Name", QStringLiteral("printer")}, {"Printer Kind", qlonglong(4)}}},
    };
}

// A file that cannot be opened reads as empty, so a lost file shows up as a difference from
// earlier non-empty contents.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs python3 with a script; returns its standard output.
QByteArray python(const QString &script)
{
    QByteArray out;
    // A Python assert that fails ends the script with a non-zero code, so the calling test fails
    // even if it ignores the returned output.
    EXPECT_EQ(test::run(QStringLiteral("python3"), {QStringLiteral("-c"), script}, &out), 0) << out.constData();
    return out;
}

} // namespace

TEST(PropertyList, RoundTripKeepsTypes)
{
    const QVariantMap original = sample();
    const auto back = readPropertyList(writePropertyList(original).value());
    ASSERT_TRUE(back);
    const QVariantMap map = back->toMap();
    EXPECT_EQ(map, original);
    // Comparing QVariants converts between numeric types, so a true that came back as the integer
    // 1 would still pass the comparison above. The type ids rule that out.
    EXPECT_EQ(map["Yes"].typeId(), QMetaType::Bool);
    EXPECT_EQ(map["Integer"].typeId(), QMetaType::LongLong);
    EXPECT_EQ(map["Real"].typeId(), QMetaType::Double);
}

TEST(PropertyList, PythonReadsWhatWeWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ours.plist");
    ASSERT_TRUE(writePropertyListFile(path, sample()));
    // The doubled backslashes leave the escapes for Python to read, and %1 becomes the path of the
    // file just written. The type checks matter because Python also holds 1 == True and 4 == 4.0.
    const QByteArray out = python(QStringLiteral("import plistlib, datetime, sys\n"
                                                 "d = plistlib.load(open(sys.argv[0] if False else '%1', 'rb'))\n"
                                                 "assert d['String'] == 'Grüße & <tags>', d['String']\n"
                                                 "assert d['Empty'] == ''\n"
                                                 "assert d['Integer'] == -42 and type(d['Integer']) is int\n"
                                                 "assert d['Big'] == 1 << 40\n"
                                                 "assert d['Real'] == 595.5 and type(d['Real']) is float\n"
                                                 "assert d['Yes'] is True and d['No'] is False\n"
                                                 "assert d['Date'] == datetime.datetime(2026, 12, 12, 18, 3, 49), d['Date']\n"
                                                 "assert d['Data'] == b'\\x00\\x01\\xfe\\xff'\n"
                                                 "assert d['Array'] == [1, 'two', {'three': 3.25}]\n"
                                                 "assert d['Dict'] == {'Host Name': 'printer', 'Printer Kind': 4}\n"
                                                 "print('ok')\n")
                                      .arg(path));
    // The script prints this after its last assert, so it shows that the checks ran to the end.
    EXPECT_EQ(out.trimmed(), "ok");
}

TEST(PropertyList, WeReadWhatPythonWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("python.plist");
    python(QStringLiteral("import plistlib, datetime\n"
                          "d = {'Printers': [{'Host Name': 'lp', 'Printer Port': 9100, 'Bonjour Mode': True}],\n"
                          "     'Scale': 0.1, 'When': datetime.datetime(2001, 1, 1, 0, 0, 0), 'Blob': b'abc',\n"
                          "     'Text': 'a\\nb'}\n"
                          "plistlib.dump(d, open('%1', 'wb'))\n")
               .arg(path));
    const auto root = readPropertyListFile(path);
    ASSERT_TRUE(root);
    const QVariantMap d = root->toMap();
    // value(0) gives an invalid QVariant for an empty list, so a missing printer fails the checks
    // below instead of reading out of range.
    const QVariantMap printer = d["Printers"].toList().value(0).toMap();
    EXPECT_EQ(printer["Host Name"].toString(), "lp");
    EXPECT_EQ(printer["Printer Port"].toLongLong(), 9100);
    EXPECT_EQ(printer["Bonjour Mode"].typeId(), QMetaType::Bool);
    // 0.1 has no exact binary form, so the comparison allows a few units in the last place.
    EXPECT_DOUBLE_EQ(d["Scale"].toDouble(), 0.1);
    EXPECT_EQ(d["When"].toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(d["Blob"].toByteArray(), "abc");
    EXPECT_EQ(d["Text"].toString(), "a\nb");
}

TEST(PropertyList, CharactersXmlCannotHoldAreRefusedAndTheOldFileKept)
{
    // In UTF-16 this is the pair 0xD83D 0xDDA8. The two unpaired cases below use these same halves
    // alone, so what is refused is the missing partner and not the code units.
    const QString pair = QString::fromUcs4(U"\U0001F5A8"); // a printer, outside the BMP
    // XML 1.0 has no way to write most control characters, even as references. The refused rows
    // put such characters in values, in a key and deep in a container, since the check must reach
    // all of these. Tab and line feed are allowed, and raw bytes pass because they are written as
    // base64 text.
    const struct {
        const char *what;
        QVariant value;
        bool writable;
    } cases[] = {
        {"control character", QStringLiteral("x\x01y"), false},
        {"NUL", QString(QChar(0)), false},
        {"escape", QStringLiteral("\x1b[0m"), false},
        {"in a key", QVariantMap{{QStringLiteral("a\x1f"), 1}}, false},
        {"deep in an array", QVariantList{QVariantMap{{"k", QStringLiteral("\x08")}}}, false},
        {"unpaired high surrogate", QString(QChar(0xD83D)), false},
        {"unpaired low surrogate", QString(QChar(0xDDA8)) + u'x', false},
        {"U+FFFE", QString(QChar(0xFFFE)), false},
        {"U+FFFF", QString(QChar(0xFFFF)), false},
        {"tab and line feed", QStringLiteral("a\tb\nc"), true},
        {"surrogate pair", pair, true},
        {"bytes are base64", QByteArray("\x01\x00", 2), true},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.plist");
    // A good file must exist first, so that the refused writes below have something they could
    // damage.
    ASSERT_TRUE(writePropertyListFile(path, sample()));
    const QByteArray before = contentsOf(path);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QVariantMap root{{"Value", c.value}};
        QString error;
        const auto xml = writePropertyList(root, &error);
        EXPECT_EQ(bool(xml), c.writable);
        if (c.writable) {
            EXPECT_EQ(readPropertyList(*xml)->toMap(), root);
            // Writable values end here: the file checks below apply to refused ones, and a
            // successful write would replace the contents they compare with.
            continue;
        }
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(writePropertyListFile(path, root, &error));
        EXPECT_EQ(contentsOf(path), before);
        // Beside the unchanged contents, the listing shows that a refused write leaves no partial
        // file next to the old one.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.plist"});
    }
}

TEST(PropertyList, MalformedInputIsAnError)
{
    // Apart from the inputs that are not XML, the list has a key without a value, a value without
    // a key, content that does not fit its element, a tag left open and an unknown element.
    const char *bad[] = {
        "",
        "<plist version=\"1.0\"><dict><key>a</key></dict></plist>",
        "<plist version=\"1.0\"><dict><string>no key</string></dict></plist>",
        "<plist version=\"1.0\"><integer>12x</integer></plist>",
        "<plist version=\"1.0\"><date>yesterday</date></plist>",
        "<plist version=\"1.0\"><array><string>unclosed</array></plist>",
        "<plist version=\"1.0\"><blob/></plist>",
        "<plist version=\"1.0\"><true>x</true></plist>",
        "not xml at all",
    };
    for (const char *xml : bad) {
        SCOPED_TRACE(xml);
        QString error;
        EXPECT_FALSE(readPropertyList(QByteArray(xml), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // Nesting this deep must make the reader return a failure; one that went down a call for each
    // level without a limit could run out of stack and end the whole test run.
    QByteArray deep = "<plist version=\"1.0\">";
    for (int i = 0; i < 5000; ++i)
        deep += "<array>";
    EXPECT_FALSE(readPropertyList(deep));
}
