#pragma once
// Percent-encoding of text as UTF-8 with upper-case hex digits. Letters,
// digits and "-._~" stay as they are unless named in alsoEncoded; the ASCII
// characters named in kept stay too; every other byte becomes %XX.
#include <QByteArray>
#include <QString>

namespace tw {

QString percentEncoded(const QString &text, const QByteArray &kept = {}, const QByteArray &alsoEncoded = {});

} // namespace tw
