#pragma once
// The general pasteboard over the desktop clipboard (QClipboard). Callers
// name the phone platform's pasteboard types ("public.png", "public.text");
// one table maps each to the MIME type the clipboard uses. The desktop
// clipboard holds one item, offered in several MIME types, so there are 0
// or 1 items and item index 0 is that one. GUI thread only.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tw {

class Pasteboard {
public:
    static Pasteboard &generalPasteboard();
    // The MIME type of a pasteboard type; a null string when the table has none.
    static QString mimeTypeForPasteboardType(const QString &type);

    int numberOfItems() const;
    // The items that hold a value of at least one of the types.
    QList<int> itemSetWithPasteboardTypes(const QStringList &types) const;
    // The value of the type in each item of the set that holds one: the
    // bytes (QByteArray), the text of a text type (QString), or a QImage for
    // "public.png" when the clipboard holds an image rather than bytes.
    QVariantList valuesForPasteboardType(const QString &type, const QList<int> &itemSet) const;
    // The text on the clipboard; a null string when it holds none.
    QString string() const;
    // Replaces the clipboard's contents with one item: a QString for a text
    // type, bytes (QByteArray) for any other. Unknown types are ignored.
    void setValue(const QVariant &value, const QString &type);

private:
    Pasteboard() = default;
};

} // namespace tw
