#pragma once
// Mails whose attachment is not whole, as a server stores them, beside a
// whole one: the readers (the .eml reader, the IMAP engine, the attachment
// screens) tell each cut with a phrase of their words.
#include <QByteArray>
#include <QList>
#include <QString>

namespace tw::test {

// The attachment's own bytes: 1,116 of them, as its part states.
inline QByteArray cutMailAttachment()
{
    QByteArray bytes("%PDF-1.4\n");
    for (int i = 0; bytes.size() < 1116; ++i)
        bytes.append(char(i * 37 % 251));
    return bytes;
}

struct CutMail {
    const char *name;
    QByteArray message;
    int attachment; // the attachment at stake (one before it is whole)
    QString cut; // a phrase of the reason; empty when the attachment is whole
};

inline QList<CutMail> cutMails()
{
    QByteArray lines; // base64 in lines of 76, as mailers write it
    const QByteArray encoded = cutMailAttachment().toBase64();
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        lines += encoded.mid(at, 76) + "\r\n";
    const QByteArray half = lines.first(10 * 78); // 760 characters: 570 bytes, whole groups of four
    const auto head = [](const QByteArray &subject) {
        return "From: sender@example.org\r\nTo: a@example.org\r\nSubject: " + subject +
            "\r\nDate: Thu, 01 Mar 2012 00:00:00 +0000\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nSee the file.\r\n";
    };
    const auto part = [](const QByteArray &name, const QByteArray &size, const QByteArray &body) {
        return "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"" + name + "\"" + size +
            "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + body;
    };
    return {
        {"its base64 and its message stop half-way", head("Cut with its size") + part("cut.pdf", "; size=1116", half), 0,
         "570 of the 1116 bytes"},
        {"its message ends before its closing boundary", head("Cut") + part("cut.pdf", "", half), 0, "closing boundary"},
        {"the first of two is whole", head("Second cut") + part("first.pdf", "", lines) + part("cut.pdf", "", half), 0, ""},
        {"the second of two", head("Second cut") + part("first.pdf", "", lines) + part("cut.pdf", "", half), 1,
         "closing boundary"},
        {"its base64 stops inside a group", head("Mid-group") + part("cut.pdf", "", half + "QUJDQU\r\n") + "--b--\r\n", 0,
         "group of four"},
        {"it is shorter than its stated size", head("Short") + part("cut.pdf", "; size=1116", half) + "--b--\r\n", 0,
         "570 of the 1116 bytes"},
        {"whole, its size stated, an epilogue after it",
         head("Whole") + part("whole.pdf", "; size=1116", lines) + "--b--\r\nepilogue\r\n", 0, ""},
    };
}

} // namespace tw::test
