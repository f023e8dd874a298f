/*
 * Converts between XML property lists and QVariant trees. Reading pulls tokens from one stream:
 * read() finds the root, value() picks a conversion by element name, and dict() and array() call
 * back into value() for their contents. Each conversion leaves the stream on its own end element,
 * which is what lets nextElement() step through siblings. The first failure is recorded and the
 * whole result is then dropped. Writing walks the tree the same way and notes the first text it
 * must refuse. The file functions wrap these two directions.
 */
#include "platform/core/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace tw {

namespace {

// Bounds the recursion of value(), dict() and array(), so that deeply nested input cannot exhaust
// the stack. The root is at depth 0, so a value at depth 256 is read and one at 257 is refused.
constexpr int kMaxDepth = 256;

class Reader {
public:
    explicit Reader(const QByteArray &xml) : m_xml(xml) {}

    std::optional<QVariant> read(QString *error)
    {
        std::optional<QVariant> root;
        while (!m_xml.atEnd() && !m_failed) {
            m_xml.readNext();
            if (m_xml.isStartElement()) {
                if (m_xml.name() == u"plist") {
                    if (nextElement())
                        root = value(0);
                    // value() has left the stream on the root's end element, so the next step
                    // meets either the end of plist or a second root.
                    if (!m_failed && nextElement())
                        fail(QStringLiteral("more than one root value"));
                    break;
                }
                // Reading stops after this value; what follows it is not looked at.
                root = value(0); // a bare value without the plist wrapper
                break;
            }
        }
        // Catches stream errors met before a root was found. Where fail() has already run, its
        // message stands.
        if (!m_failed && m_xml.hasError())
            fail(m_xml.errorString());
        if (!m_failed && !root)
            fail(QStringLiteral("no value"));
        if (m_failed) {
            if (error)
                *error = m_error;
            return std::nullopt;
        }
        return root;
    }

private:
    // Keeps only the first message. Callers unwinding from a failure may call this again, as
    // dict() does after a bad key, and must not hide the cause.
    void fail(const QString &message)
    {
        if (!m_failed) {
            m_failed = true;
            m_error = QStringLiteral("line %1: %2").arg(m_xml.lineNumber()).arg(message);
        }
    }

    // Moves to the next start element inside the current one; false at its end.
    bool nextElement()
    {
        // False means either the end of the enclosing element or a failure, so callers look at
        // m_failed to tell them apart. Whitespace and comments between elements are passed over.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement())
                return true;
            if (m_xml.isEndElement())
                return false;
            if (m_xml.isCharacters() && !m_xml.isWhitespace()) {
                fail(QStringLiteral("unexpected text"));
                return false;
            }
        }
        if (m_xml.hasError())
            fail(m_xml.errorString());
        return false;
    }

    // Reads the text of the current element and moves to its end tag. A child element is an error;
    // were it let through, its end tag could be taken for the end of the enclosing container.
    QString text()
    {
        const QString t = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            fail(m_xml.errorString());
        return t;
    }

    // Expects the stream on the value's start element. After a failure the returned value means
    // nothing, since read() discards it.
    QVariant value(int depth)
    {
        if (depth > kMaxDepth) {
            fail(QStringLiteral("nesting too deep"));
            return {};
        }
        const auto name = m_xml.name();
        if (name == u"dict")
            return dict(depth);
        if (name == u"array")
            return array(depth);
        if (name == u"string")
            return text();
        if (name == u"integer")
            return integer();
        if (name == u"real")
            return real();
        if (name == u"true" || name == u"false") {
            // Decided before text() moves the stream on, because name is only a view into the
            // current token.
            const bool b = name == u"true";
            if (!text().isEmpty())
                fail(QStringLiteral("boolean with content"));
            return b;
        }
        if (name == u"date")
            return date();
        // The decoder skips characters outside the base64 alphabet, so line breaks and indentation
        // inside the element do no harm.
        if (name == u"data")
            return QByteArray::fromBase64(text().toLatin1());
        fail(QStringLiteral("unknown element <%1>").arg(name));
        return {};
    }

    QVariant dict(int depth)
    {
        QVariantMap map;
        while (!m_failed && nextElement()) {
            if (m_xml.name() != u"key") {
                fail(QStringLiteral("dict entry without a key"));
                break;
            }
            const QString key = text();
            // When text() failed, the call to fail() below changes nothing and the earlier message
            // is kept. Otherwise this catches a key that ends its dict, as in
            // <dict><key>a</key></dict>.
            if (m_failed || !nextElement()) {
                fail(QStringLiteral("key \"%1\" without a value").arg(key));
                break;
            }
            // A repeated key replaces the earlier entry, so the last one wins.
            map.insert(key, value(depth + 1));
        }
        return map;
    }

    QVariant array(int depth)
    {
        QVariantList list;
        while (!m_failed && nextElement())
            list.append(value(depth + 1));
        return list;
    }

    QVariant integer()
    {
        const QString t = text().trimmed();
        bool ok = false;
        const qlonglong v = t.toLongLong(&ok);
        if (ok)
            return v;
        // Only for values above the signed range: 9223372036854775807 is still a qlonglong, while
        // 9223372036854775808 comes back as a qulonglong. Anything past 64 bits fails both
        // conversions.
        const qulonglong u = t.toULongLong(&ok);
        if (ok)
            return u;
        fail(QStringLiteral("bad integer \"%1\"").arg(t));
        return {};
    }

    QVariant real()
    {
        const QString t = text().trimmed();
        bool ok = false;
        const double v = t.toDouble(&ok); // QString::toDouble is locale-independent
        if (!ok) {
            // Accepts infinity and not-a-number in whatever letter case they are written, should
            // the conversion above refuse them.
            const QString lower = t.toLower();
            if (lower == u"nan")
                return qQNaN();
            if (lower == u"inf" || lower == u"+inf")
                return qInf();
            if (lower == u"-inf")
                return -qInf();
            fail(QStringLiteral("bad real \"%1\"").arg(t));
        }
        return v;
    }

    QVariant date()
    {
        const QString t = text().trimmed();
        // Text with a trailing Z is taken as UTC; text with no zone is taken as local time and
        // shifted by toUTC() below.
        QDateTime d = QDateTime::fromString(t, Qt::ISODate);
        if (!d.isValid()) {
            fail(QStringLiteral("bad date \"%1\"").arg(t));
            return {};
        }
        return d.toUTC();
    }

    QXmlStreamReader m_xml;
    // Once set, the loops in read(), dict() and array() stop and no value is returned.
    bool m_failed = false;
    QString m_error;
};

// XML 1.0 holds tab, line feed, carriage return and the characters from
// U+0020 on, except unpaired surrogates, U+FFFE and U+FFFF. A character
// outside that cannot be written, and dropping it would change the value.
bool xmlCanHold(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= s.size() || !QChar::isLowSurrogate(s[i + 1].unicode()))
                return false;
            // Steps over the low half of a valid pair, which would be refused if it were looked at
            // by itself.
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// Streams the XML straight into the caller's byte array, which must outlive the writer.
class Writer {
public:
    explicit Writer(QByteArray *out) : m_w(out) {}

    // Returns the reason for a refusal, or nullopt on success. The output is completed even after
    // a refusal, so the caller must discard it in that case.
    std::optional<QString> write(const QVariant &root)
    {
        m_w.setAutoFormatting(true);
        m_w.setAutoFormattingIndent(-1); // one tab, as the platform writes
        m_w.writeStartDocument(QStringLiteral("1.0"));
        m_w.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
        m_w.writeStartElement(QStringLiteral("plist"));
        m_w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        value(root);
        m_w.writeEndElement();
        m_w.writeEndDocument();
        return m_error;
    }

private:
    void text(const QString &element, const QString &t)
    {
        // Only the first refusal is kept. Keys, strings and the text forms of numbers, dates and
        // data all pass through here.
        if (!xmlCanHold(t) && !m_error)
            m_error = QStringLiteral("a <%1> holds a character that XML cannot hold").arg(element);
        m_w.writeTextElement(element, t);
    }

    void value(const QVariant &v)
    {
        switch (v.typeId()) {
        case QMetaType::QVariantMap: {
            m_w.writeStartElement(QStringLiteral("dict"));
            const QVariantMap map = v.toMap();
            // QVariantMap iterates in key order, so equal maps give the same text.
            for (auto it = map.begin(); it != map.end(); ++it) {
                text(QStringLiteral("key"), it.key());
                value(it.value());
            }
            m_w.writeEndElement();
            return;
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            m_w.writeStartElement(QStringLiteral("array"));
            for (const QVariant &item : v.toList())
                value(item);
            m_w.writeEndElement();
            return;
        }
        case QMetaType::Bool:
            m_w.writeEmptyElement(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            // 17 significant digits are enough to read back the same double: 0.1 is written as
            // 0.10000000000000001.
            text(QStringLiteral("real"), QString::number(v.toDouble(), 'g', 17));
            return;
        case QMetaType::QDateTime:
            // Converting to UTC first gives the text its Z suffix, so date() reads back the same
            // instant. This format has no milliseconds, so they are lost.
            text(QStringLiteral("date"), v.toDateTime().toUTC().toString(Qt::ISODate));
            return;
        case QMetaType::QByteArray:
            text(QStringLiteral("data"), QString::fromLatin1(v.toByteArray().toBase64()));
            return;
        // Unsigned types go through toULongLong() so that values above the signed 64-bit range
        // keep their magnitude.
        case QMetaType::ULongLong:
        case QMetaType::UInt:
        case QMetaType::ULong:
            text(QStringLiteral("integer"), QString::number(v.toULongLong()));
            return;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            text(QStringLiteral("integer"), QString::number(v.toLongLong()));
            return;
        default:
            // An invalid QVariant also ends here and becomes an empty string, so it reads back as
            // a string and not as a missing value.
            text(QStringLiteral("string"), v.toString());
            return;
        }
    }

    QXmlStreamWriter m_w;
    std::optional<QString> m_error;
};

} // namespace

std::optional<QVariant> readPropertyList(const QByteArray &xml, QString *error) { return Reader(xml).read(error); }

std::optional<QVariant> readPropertyListFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return readPropertyList(file.readAll(), error);
}

std::optional<QByteArray> writePropertyList(const QVariant &root, QString *error)
{
    QByteArray out;
    if (const std::optional<QString> refused = Writer(&out).write(root)) {
        if (error)
            *error = *refused;
        return std::nullopt;
    }
    return out;
}

bool writePropertyListFile(const QString &path, const QVariant &root, QString *error)
{
    // The XML is complete in memory before the file is touched, so a refused value cannot disturb
    // what is on disk.
    const std::optional<QByteArray> xml = writePropertyList(root, error);
    if (!xml)
        return false;
    // Creates missing parent folders. A failure here shows up when the file is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(*xml);
        // QSaveFile remembers a failed write and makes commit() fail, so the result of write()
        // needs no check of its own.
        if (file.commit())
            return true;
    }
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace tw
