// Log levels, Base64 against coreutils, escaping, query strings and service paths.
#include "dropbox/DBBase64.h"
#include "dropbox/DBLog.h"
#include "dropbox/DropboxCategories.h"
#include "dropbox/MPURLEscaping.h"
#include "support/TestSupport.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace tw {
namespace {

// Collects formatted log lines for as long as it lives. The callback holds this, so the destructor
// must replace it with an empty one, or later logging would write into a dead object.
struct LogCapture {
    QStringList lines;
    LogCapture()
    {
        dbSetLogCallback([this](unsigned, const QString &format, const QStringList &args) { lines << dbFormat(format, args); });
    }
    ~LogCapture() { dbSetLogCallback({}); }
};

TEST(DBLog, DefaultThresholdDropsInfoAndPrefixesWarnings)
{
    // The info message must leave no line at all, and each %@ takes the next argument in order.
    LogCapture capture;
    dbLogInfo(QStringLiteral("DropboxSDK: user canceled Dropbox link"));
    dbLogWarning(QStringLiteral("DropboxSDK: error parsing metadata"));
    dbLogError(QStringLiteral("DropboxSDK: %@ (%@)"), {QStringLiteral("File does not exist"), QStringLiteral("/x")});
    EXPECT_EQ(capture.lines,
              QStringList({"[WARNING] DropboxSDK: error parsing metadata", "[ERROR] DropboxSDK: File does not exist (/x)"}));
}

TEST(DBLog, LevelNames)
{
    const struct {
        unsigned level;
        // Numbers above 4 have an empty name.
        const char *name;
    } cases[] = {{0, "INFO"}, {1, "ANALYTICS"}, {2, "WARNING"}, {3, "ERROR"}, {4, "FATAL"}, {5, ""}, {99, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(dbLogLevelName(c.level), QString::fromLatin1(c.name)) << c.level;
}

TEST(DBBase64, LengthsAndLineBreaks)
{
    // Each started group of 3 bytes gives 4 characters, and each full line of 72 characters (54
    // bytes) adds CR LF. So 57 bytes give 76 + 2 = 78, and 108 bytes give 144 + 4 = 148.
    const struct {
        size_t input;
        size_t output;
    } cases[] = {{0, 0}, {1, 4}, {20, 28}, {54, 74}, {57, 78}, {108, 148}};
    for (const auto &c : cases)
        EXPECT_EQ(dbBase64EncodedLength(c.input), c.output) << c.input;
    // 20 bytes are six groups and two bytes over, hence one '=' and, at 28 characters, no line
    // break.
    const QByteArray twenty(20, 'x');
    const QByteArray encoded = dbBase64Encode(twenty);
    EXPECT_TRUE(encoded.endsWith('='));
    EXPECT_FALSE(encoded.contains('\n'));
    EXPECT_TRUE(dbBase64Encode(QByteArray(54, 'y')).endsWith("\r\n"));
}

TEST(DBBase64, BufferTooSmallWritesNothing)
{
    const unsigned char input[20] = {};
    char out[28];
    std::memset(out, '#', sizeof out);
    // length goes in as the room in the buffer. One short of the 28 needed, the call must fail and
    // leave both length and the '#' filling as they were.
    size_t length = 27;
    EXPECT_FALSE(dbBase64Encode(input, sizeof input, out, &length));
    EXPECT_EQ(length, 27u);
    EXPECT_EQ(QByteArray(out, 28), QByteArray(28, '#'));
    length = 28;
    EXPECT_TRUE(dbBase64Encode(input, sizeof input, out, &length));
    EXPECT_EQ(length, 28u);
}

TEST(DBBase64, EqualsCoreutilsWithFoldedLinesForLengths0To200)
{
    for (int n = 0; n <= 200; ++n) {
        QByteArray input;
        // 37 is odd, so the bytes of one input are all different up to 256 of them, and n shifts
        // the starting value.
        for (int i = 0; i < n; ++i)
            input += char((i * 37 + n * 11) & 0xFF);
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(input);
        // base64 opens the file by name in another process, so the bytes must leave Qt's buffer
        // first.
        file.flush();
        QByteArray expected;
        ASSERT_EQ(test::run(QStringLiteral("base64"), {QStringLiteral("-w"), QStringLiteral("72"), file.fileName()}, &expected),
                  0);
        // coreutils ends every line, the last too, with LF; ours ends only full lines, with CR LF.
        QByteArray ours = dbBase64Encode(input);
        ours.replace("\r\n", "\n");
        // Lengths such as 54 already end in a line break, and an empty input gives no output from
        // either side; only a part-filled last line needs the LF.
        if (!ours.isEmpty() && !ours.endsWith('\n'))
            ours += '\n';
        EXPECT_EQ(ours, expected) << n;
    }
}

TEST(MPURLEscaping, EscapesAllButUnreserved)
{
    // Escaping works on UTF-8 bytes with upper-case hex digits. A '%' is escaped even where it
    // starts a valid escape, so applying it twice changes the text again.
    const struct {
        const char *in;
        const char *out;
    } cases[] = {{"a b&c", "a%20b%26c"},
                 {"~-._", "~-._"},
                 {"%41", "%2541"},
                 {"\xC3\xA9", "%C3%A9"},
                 {":/?=,!$&'()*+;[]@#", "%3A%2F%3F%3D%2C%21%24%26%27%28%29%2A%2B%3B%5B%5D%40%23"},
                 {"\xF0\x9F\x98\x80", "%F0%9F%98%80"}};
    for (const auto &c : cases)
        EXPECT_EQ(stringByAddingURIPercentEscapes(QString::fromUtf8(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(MPURLEscaping, ServicePathsKeepSlashesAndEscapeTilde)
{
    EXPECT_EQ(escapeDropboxPath(QStringLiteral("/a b/#?&~.txt")), QStringLiteral("/a%20b/%23%3F%26%7E.txt"));
    EXPECT_EQ(escapeDropboxPath(QStringLiteral("/Photos/x-y_z.JPG")), QStringLiteral("/Photos/x-y_z.JPG"));
}

TEST(MPURLEscaping, IsIPAddress)
{
    const struct {
        const char *text;
        bool ip;
    } cases[] = {{"10.0.0.254", true}, {"10.0.0.255", false}, {"10.0.0", false}, {"10.0.0.a", false}, {"0.0.0.0", true},
                 {"1.2.3.4.5", false}, {"", false},           {"1..2.3", false}, {"-1.2.3.4", false}};
    for (const auto &c : cases)
        EXPECT_EQ(isIPAddress(QString::fromLatin1(c.text)), c.ip) << c.text;
}

TEST(DropboxCategories, QueryStrings)
{
    // Pairs split at the first '=' before unescaping, so "a%3Db=c" becomes "a=b=c". "flag" has no
    // '=' and is dropped; the second uid replaces the value but keeps the first one's place.
    // QString compares null and empty as equal, so this does not tell "bad" from "empty".
    const StringPairs pairs =
        dictionaryWithQueryString(QStringLiteral("oauth_token=a%3Db=c&flag&uid=12&x=%7E&uid=13&bad=%ZZ&empty="));
    const StringPairs expected = {{"oauth_token", "a=b=c"}, {"uid", "13"}, {"x", "~"}, {"bad", QString()}, {"empty", ""}};
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(valueForKey(pairs, QStringLiteral("missing")), QString());
}

TEST(DropboxCategories, QueryStringsReadAtMostAThousandPairs)
{
    // The keys all differ, so the smaller result comes from the limit and not from merged
    // duplicates.
    QStringList parts;
    for (int i = 0; i < 1500; ++i)
        parts << QStringLiteral("k%1=v").arg(i);
    EXPECT_EQ(dictionaryWithQueryString(parts.join(u'&')).size(), kMaxQueryPairs);
}

TEST(DropboxCategories, UrlRepresentationKeepsOrder)
{
    EXPECT_EQ(urlRepresentation({{"b", "1 2"}, {"a", "x&y=\"z\""}}), QStringLiteral("b=1%202&a=x%26y%3D%22z%22"));
    EXPECT_EQ(urlRepresentation({}), QString());
}

TEST(DropboxCategories, ServicePaths)
{
    // Case is ignored, and so is the way an accent is composed: one side has a single é, the other
    // an e with a combining accent. The root slash equals the empty path, but a trailing slash
    // elsewhere counts.
    const struct {
        const char *a;
        const char *b;
        bool equal;
    } cases[] = {{"/Photos", "/photos", true},
                 {"/", "", true},
                 {"/Caf\xC3\xA9", "/cafe\xCC\x81", true},
                 {"/a", "/b", false},
                 {"/a/", "/a", false}};
    for (const auto &c : cases)
        EXPECT_EQ(isEqualToDropboxPath(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(normalizedDropboxPath(QStringLiteral("/")), QString(""));
}

} // namespace
} // namespace tw
