/*
 * Runs Python scripts as independent readers, moves test bytes to and from files, and builds
 * hostile XML documents in memory. The helpers report failures through EXPECT, so the calling test
 * goes on after one. They share no state in memory; writeTemporary() replaces the content of an
 * earlier file with the same name.
 */
#include "GDataTestSupport.h"

#include "gdata/GDataConfig.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

namespace tw::test {

QByteArray runOracle(const QString &script, const QStringList &args)
{
    QByteArray output;
    const QString path = sourceDir() + QStringLiteral("/tests/gdata/oracles/") + script;
    // The script's output goes into the failure message, and a non-zero exit drops it from the
    // answer so that partial output is not compared.
    const int rc = run(QStringLiteral(TW_SYSTEM_PYTHON), QStringList{path} + args, &output);
    EXPECT_EQ(rc, 0) << script.toStdString() << ": " << output.toStdString();
    return rc == 0 ? output : QByteArray();
}

QByteArray runOracleWithInput(const QString &script, const QByteArray &input)
{
    QByteArray output;
    const QString path = sourceDir() + QStringLiteral("/tests/gdata/oracles/") + script;
    const int rc = runWithInput(QStringLiteral(TW_SYSTEM_PYTHON), QStringList{path}, input, &output);
    EXPECT_EQ(rc, 0) << script.toStdString() << ": " << output.toStdString();
    return rc == 0 ? output : QByteArray();
}

QString writeTemporary(const QString &name, const QByteArray &bytes)
{
    const QString path = tidewrenHome() + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

QByteArray readFixture(const QString &name)
{
    QFile file(fixture(QStringLiteral("gdata/") + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

QList<HostileDocument> hostileDocuments(quint16 port)
{
    // With a listener on this port, a caller can notice a parser that goes out for the entity or
    // the DTD.
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(port);
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    // Entity lol1 holds ten references to lol, lol2 ten to lol1, and so on, so the single lol9 in
    // the title would expand to 10^9 copies of a three-byte text.
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY lol" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&lol" + (i == 1 ? QByteArray() : QByteArray::number(i - 1)) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>&lol9;</title></feed>";

    QByteArray deep;
    for (int i = 0; i < 10000; ++i)
        deep += "<a>";
    for (int i = 0; i < 10000; ++i)
        deep += "</a>";

    QByteArray oversize = "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>";
    // The text alone has maxDocumentBytes bytes, so the tags around it push the document over that
    // limit.
    oversize += QByteArray(qsizetype(gdataconfig::maxDocumentBytes), 'x');
    oversize += "</title></feed>";

    // The truncated case cuts 9 bytes: the 7 of the closing feed tag and the last 2 of the closing
    // entry tag, so it ends in the middle of a tag.
    const QByteArray feed = "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>t</title><entry><id>1</id></entry></feed>";
    return {
        {"billion laughs", laughs},
        {"external file entity",
         "<?xml version=\"1.0\"?><!DOCTYPE feed [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>&x;</title></feed>"},
        {"external loopback entity",
         "<?xml version=\"1.0\"?><!DOCTYPE feed [<!ENTITY x SYSTEM \"" + url +
             "/entity\">]>"
             "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>&x;</title></feed>"},
        {"external loopback DTD",
         "<?xml version=\"1.0\"?><!DOCTYPE feed SYSTEM \"" + url +
             "/feed.dtd\">"
             "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>t</title></feed>"},
        {"10000-deep nesting", deep},
        {"over-size", oversize},
        {"truncated", feed.left(feed.size() - 9)},
        {"invalid UTF-8", "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>\xC3\x28\xFF</title></feed>"},
        {"empty", QByteArray()},
    };
}

QByteArray patternBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    // As 31 is odd, the low byte runs through 256 values before it repeats; i / 3001 shifts it by
    // one more per 3001 bytes. Byte 3001 is 104, where the product alone would give 103.
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(i * 31 + i / 3001);
    return data;
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace tw::test
