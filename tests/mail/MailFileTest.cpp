// The .eml reader: structures and faults as tables, attachment names as
// file names, and mails written by Python's email package read back as
// Python reads them.
#include "CutMails.h"
#include "mail/MailFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// Reads with the default limits. When the reader fails, its message is recorded as a test failure
// and an empty MailFile comes back, so the caller runs on without touching an empty optional.
// Callers that index attachments assert the size first for that reason.
MailFile mustRead(const QByteArray &bytes)
{
    QString error;
    std::optional<MailFile> mail = readMailFile(bytes, &error);
    EXPECT_TRUE(mail.has_value()) << error.toStdString();
    return mail ? *mail : MailFile{};
}

// Applied to the reader's side alone when comparing with Python, so the expected text must hold
// bare line feeds. The by-value parameter is needed because remove() edits the string in place.
QString withoutCR(QString s) { return s.remove(u'\r'); }

} // namespace

TEST(MailFile, BodiesAndAttachments)
{
    // The subject is two encoded words on a folded line. White space between adjacent encoded
    // words drops out, so the space after "café" comes from the leading underscore of "_au_lait".
    const MailFile plain = mustRead("From: Ann <ann@example.org>, bob@example.org\r\nTo: c@example.org\r\n"
                                    "Subject: =?UTF-8?B?Y2Fmw6k=?=\r\n  =?UTF-8?Q?_au_lait?=\r\n"
                                    "Date: Mon, 12 Mar 2012 10:00:00 +0900\r\n\r\nHello\r\nworld\r\n");
    EXPECT_EQ(plain.header.from(), (QStringList{"Ann <ann@example.org>", "bob@example.org"}));
    EXPECT_EQ(plain.header.subject(), QString::fromUtf8("café au lait"));
    // 10:00 at +0900 is 01:00 UTC on the same day.
    EXPECT_EQ(plain.header.date(), QDateTime(QDate(2012, 3, 12), QTime(1, 0), Qt::UTC));
    EXPECT_EQ(plain.plainText, "Hello\r\nworld\r\n");
    // A body the mail lacks is a null string, not merely an empty one; isEmpty() would not tell
    // the two apart.
    EXPECT_TRUE(plain.htmlText.isNull());
    EXPECT_TRUE(plain.attachments.empty());

    // Bare LF line ends, a preamble, an epilogue and a delimiter with trailing blanks must all be
    // tolerated. The "=" at a line end is a soft break, so "café " and "noir" join, and the line
    // break before the next "--XX" belongs to the delimiter, not the text.
    const MailFile alternative =
        mustRead("Content-Type: multipart/alternative; boundary=\"XX\"\n\npreamble\n--XX\n"
                 "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\ncaf=E9 =\nnoir\n"
                 "--XX  \nContent-Type: text/html; charset=\"utf-8\"\n\n<p>hi</p>\n--XX--\nepilogue\n");
    EXPECT_EQ(alternative.plainText, QString::fromUtf8("café noir"));
    EXPECT_EQ(alternative.htmlText, "<p>hi</p>");

    // A multipart/related nested in a multipart/mixed: the inner image counts as an attachment of
    // the whole mail, and attachments keep document order across the levels. The final text/plain
    // part is declared an attachment, so it must not become the plain body.
    const MailFile mixed = mustRead(
        "Content-Type: multipart/mixed; boundary=b1\r\n\r\n--b1\r\nContent-Type: multipart/related; boundary=b2\r\n\r\n"
        "--b2\r\nContent-Type: text/html\r\n\r\n<img src=cid:x>\r\n--b2\r\nContent-Type: image/png; name=x.png\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\niVBORw0K\r\nGgo=\r\n--b2--\r\n--b1\r\nContent-Type: application/pdf\r\n"
        "Content-Disposition: attachment;\r\n filename*0*=UTF-8''r%C3%A9sum%C3%A9; filename*1=\".pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--b1\r\nContent-Type: text/plain\r\n"
        "Content-Disposition: attachment; filename=\"=?UTF-8?B?5pel5pys?=.txt\"\r\n\r\nnotes\r\n--b1--\r\n");
    EXPECT_TRUE(mixed.plainText.isNull());
    EXPECT_EQ(mixed.htmlText, "<img src=cid:x>");
    ASSERT_EQ(mixed.attachments.size(), 3u);
    EXPECT_EQ(mixed.attachments[0].fileName, "x.png");
    EXPECT_EQ(mixed.attachments[0].mimeType, "image/png");
    // The base64 body is split over two lines: "iVBORw0K" gives the first six bytes and "Ggo=" the
    // last two, so line breaks inside the data must be skipped.
    EXPECT_EQ(mixed.attachments[0].data, QByteArray("\x89PNG\r\n\x1a\n"));
    // The name arrives in two numbered pieces. Piece 0 is percent-encoded and carries the charset,
    // piece 1 is a plain quoted string; decoding applies to the first and then they are joined.
    EXPECT_EQ(mixed.attachments[1].fileName, QString::fromUtf8("résumé.pdf"));
    EXPECT_EQ(mixed.attachments[1].data, "%PDF-1.4\n");
    // An encoded word is decoded even inside a quoted parameter and with ".txt" directly behind
    // it.
    EXPECT_EQ(mixed.attachments[2].fileName, QString::fromUtf8("日本.txt"));
    EXPECT_EQ(mixed.attachments[2].data, "notes");
}

TEST(MailFile, FaultsEndWithAnErrorOrAreBounded)
{
    // 2,000 small parts with distinct names, twice the 1,000 that the expected message gives as
    // the bound.
    QByteArray many = "Content-Type: multipart/mixed; boundary=p\n\n";
    for (int i = 0; i < 2000; ++i)
        many += "--p\nContent-Type: text/plain; name=n" + QByteArray::number(i) + ".txt\n\nx\n";
    many += "--p--\n";
    // Built from the inside out: each round wraps the result so far as the single part of a new
    // multipart, so o39 ends up outermost. Each level has its own boundary, so only the depth is
    // out of bounds.
    QByteArray deep = "x";
    for (int i = 0; i < 40; ++i) {
        const QByteArray b = "o" + QByteArray::number(i);
        deep = "Content-Type: multipart/mixed; boundary=" + b + "\n\n--" + b + "\n" + deep + "\n--" + b + "--\n";
    }
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *error; // in the message
    };
    // "QUJDR" decodes to "ABC" and leaves one character over, whose six bits are less than a byte.
    // The picture and the NUL header give their lengths, 16 and 18, because a QByteArray built
    // from a bare literal would stop at the first NUL and lose the bytes under test.
    const Case cases[] = {
        {"a bad base64 body", "Content-Transfer-Encoding: base64\n\n!!!!not base64****\n", "base64"},
        {"base64 with a byte short", "Content-Transfer-Encoding: base64\n\nQUJDR\n", "base64"},
        {"2,000 parts", many, "more than 1000 parts"},
        {"deep nesting", deep, "nest deeper"},
        {"a multipart without a delimiter line", "Content-Type: multipart/mixed; boundary=q\n\nno parts\n", "delimiter"},
        {"a multipart without a boundary", "Content-Type: multipart/mixed\n\n--\n", "boundary"},
        // Bytes that hold no header field hold no mail.
        {"an empty file", "", "no header field"},
        {"a picture", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "no header field"},
        {"text without a header", "just some words\n\nand more\n", "no header field"},
        {"a header with a NUL", QByteArray("Subject: a\0b\n\nbody", 18), "no header field"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so a message left by an earlier case cannot satisfy the check.
        QString error;
        EXPECT_FALSE(readMailFile(c.bytes, &error).has_value());
        EXPECT_TRUE(error.contains(QLatin1StringView(c.error))) << error.toStdString();
    }
    MailFileLimits small;
    // The mail below is 19 bytes with a well-formed header, so the size limit is what refuses it.
    small.maxBytes = 10;
    QString error;
    EXPECT_FALSE(readMailFile("Subject: too long\n\n", &error, small).has_value());

    // A truncated mail keeps what it has: the last part runs to the end.
    const MailFile truncated = mustRead("Content-Type: multipart/mixed; boundary=q\n\n--q\nContent-Type: text/plain\n\n"
                                        "body\n--q\nContent-Type: application/pdf; name=\"../../x\"\n"
                                        "Content-Transfer-Encoding: base64\n\nJVBERi0x");
    EXPECT_EQ(truncated.plainText, "body");
    ASSERT_EQ(truncated.attachments.size(), 1u);
    // "JVBERi0x" is two whole base64 groups and decodes without fault; the missing closing
    // delimiter is what shows the part to be cut.
    EXPECT_EQ(truncated.attachments[0].data, "%PDF-1");
    EXPECT_FALSE(truncated.attachments[0].cut.isEmpty());
    // A boundary that only starts a longer word is no delimiter.
    const MailFile prefix = mustRead("Content-Type: multipart/mixed; boundary=q\n\n--q\n\nkeep\n--qq not a delimiter\n--q--\n");
    // The part has no header lines of its own and is read as plain text. The "--qq" line stays in
    // the body with the line break before it.
    EXPECT_EQ(prefix.plainText, "keep\n--qq not a delimiter");
}

// An attachment that is not whole says why and is not written as if it were the file.
TEST(MailFile, AnAttachmentThatIsNotWholeIsCutAndNotSaved)
{
    QTemporaryDir dir;
    // The folder is shared by the cases, and a cut attachment must leave it empty. A case that
    // saves its file therefore removes it again before the next one runs.
    for (const test::CutMail &c : test::cutMails()) {
        SCOPED_TRACE(c.name);
        const MailFile mail = mustRead(c.message);
        ASSERT_GT(mail.attachments.size(), size_t(c.attachment));
        const MailAttachment &attachment = mail.attachments[size_t(c.attachment)];
        QString error;
        const QString saved = saveAttachment(attachment, dir.path(), &error);
        // Rows without an expected cut are the controls: same reading, but the data is complete
        // and saving has to work.
        if (c.cut.isEmpty()) {
            EXPECT_EQ(attachment.cut, QString());
            EXPECT_EQ(attachment.data, test::cutMailAttachment());
            EXPECT_FALSE(saved.isEmpty()) << error.toStdString();
            QFile::remove(saved);
            continue;
        }
        // The reason must name this row's own cause as well as say that the file was cut short.
        EXPECT_TRUE(attachment.cut.contains(c.cut)) << attachment.cut.toStdString();
        EXPECT_TRUE(attachment.cut.contains(QLatin1String("cut short"))) << attachment.cut.toStdString();
        EXPECT_TRUE(saved.isEmpty());
        // Saving refuses with the attachment's own reason, so the user can be shown the same words
        // in both places.
        EXPECT_EQ(error, attachment.cut);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }
}

TEST(MailFile, AttachmentNamesStayOneComponent)
{
    // Pairs of given and expected name. Both slash and backslash separate components, and the last
    // component is kept. An empty result means that no usable name is left: "dir/" has nothing
    // after its slash, and names with a NUL or a line break, or 300 characters long, are dropped
    // whole rather than shortened or repaired.
    const std::pair<QString, QString> names[] = {
        {"report.pdf", "report.pdf"},
        {"../../x", "x"},
        {"C:\\Users\\me\\photo.jpg", "photo.jpg"},
        {"dir/", ""},
        {"", ""},
        {".", ""},
        {"..", ""},
        {QString::fromUtf8("a\0b.pdf", 7), ""},
        {"line\nbreak", ""},
        {QString(300, u'x'), ""},
        {QString::fromUtf8("日本語.txt"), QString::fromUtf8("日本語.txt")},
    };
    for (const auto &[name, safe] : names)
        EXPECT_EQ(safeAttachmentName(name), safe) << name.toStdString();

    QTemporaryDir dir;
    const QString folder = dir.filePath("private");
    ASSERT_TRUE(QDir().mkpath(folder));
    QString error;
    // The path is reduced to "x", which has no extension, so ".pdf" is added from the MIME type.
    const QString escaped = saveAttachment({"../../x", "application/pdf", {}, "%PDF", {}}, folder, &error);
    EXPECT_EQ(escaped, folder + "/x.pdf") << error.toStdString();
    // A name that yields nothing falls back to "attachment" plus the extension of the type.
    const QString nul = saveAttachment({QString::fromUtf8("a\0b", 3), "image/png", {}, "png", {}}, folder, &error);
    EXPECT_EQ(nul, folder + "/attachment.png");
    // An existing extension is kept with its capitals; the type adds no second one.
    const QString kept = saveAttachment({"notes.TXT", "text/plain", {}, "n", {}}, folder, &error);
    EXPECT_EQ(kept, folder + "/notes.TXT");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"attachment.png", "notes.TXT", "x.pdf"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST(MailFile, ReadsWhatPythonsEmailPackageWrites)
{
    QTemporaryDir dir;
    QByteArray out;
    // The script writes the mails into the folder and prints one JSON object per line describing
    // what Python read.
    ASSERT_EQ(test::run("python3", {test::sourceDir() + "/tests/mail/mail-file-oracle.py", dir.path()}, &out), 0)
        << out.toStdString();
    int mails = 0;
    for (const QByteArray &line : out.split('\n')) {
        // The output's final line break leaves an empty last element after the split.
        if (line.isEmpty())
            continue;
        const QJsonObject expected = QJsonDocument::fromJson(line).object();
        const QString file = expected["file"].toString();
        SCOPED_TRACE(file.toStdString());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const MailFile mail = mustRead(f.readAll());
        // Null and empty strings compare equal here, so a missing body matches an absent or empty
        // "plain".
        EXPECT_EQ(withoutCR(mail.plainText), expected["plain"].toString());
        EXPECT_EQ(withoutCR(mail.htmlText), expected["html"].toString());
        const QJsonArray attachments = expected["attachments"].toArray();
        // Must stop the test on a mismatch, as the loop indexes both lists by the same k.
        ASSERT_EQ(mail.attachments.size(), size_t(attachments.size()));
        for (qsizetype k = 0; k < attachments.size(); ++k) {
            const QJsonObject a = attachments[k].toObject();
            EXPECT_EQ(mail.attachments[size_t(k)].fileName, a["name"].toString());
            EXPECT_EQ(mail.attachments[size_t(k)].mimeType, a["type"].toString().toLatin1());
            EXPECT_EQ(mail.attachments[size_t(k)].data.toHex(), a["hex"].toString().toLatin1());
        }
        ++mails;
    }
    // Guards against a script that prints too little and so passes with few or no comparisons.
    // Adding a mail to the script means changing this number.
    EXPECT_EQ(mails, 12);
}
