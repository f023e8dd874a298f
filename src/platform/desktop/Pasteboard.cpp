/*
 * Reads and writes the desktop clipboard under pasteboard type names. Lookups by type go through
 * itemValue, which translates the name with one table and then asks the clipboard's current data.
 * The object keeps no contents of its own, so an answer holds only until the clipboard changes.
 */
#include "platform/desktop/Pasteboard.h"

#include "platform/core/ThreadCheck.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace tw {

namespace {

struct TypeMapping {
    const char *pasteboardType;
    const char *mimeType;
};

// A type that is not in this table reads as absent, and setValue leaves the clipboard alone for
// it.
const TypeMapping kTypes[] = {
    {"public.jpeg", "image/jpeg"}, {"public.jpeg-2000", "image/jp2"},   {"public.png", "image/png"},
    {"public.tiff", "image/tiff"}, {"com.compuserve.gif", "image/gif"}, {"com.microsoft.bmp", "image/bmp"},
    {"public.text", "text/plain"},
};

const QString kPng = QStringLiteral("public.png");

bool isText(const QString &mimeType) { return mimeType.startsWith(QLatin1String("text/")); }

const QMimeData *clipboardData() { return QGuiApplication::clipboard()->mimeData(); }

// The value of the one item for the type, or an invalid QVariant.
QVariant itemValue(const QString &type)
{
    const QMimeData *data = clipboardData();
    const QString mime = Pasteboard::mimeTypeForPasteboardType(type);
    if (!data || mime.isNull())
        return {};
    if (isText(mime))
        return data->hasText() ? QVariant(Pasteboard::generalPasteboard().string()) : QVariant();
    // Encoded bytes come first. Only when there are none under image/png is the decoded image
    // handed over, so a caller asking for "public.png" must accept either form.
    if (data->hasFormat(mime))
        return data->data(mime);
    if (type == kPng && data->hasImage())
        return data->imageData();
    return {};
}

} // namespace

Pasteboard &Pasteboard::generalPasteboard()
{
    TW_ASSERT_MAIN_THREAD();
    static Pasteboard pasteboard;
    return pasteboard;
}

QString Pasteboard::mimeTypeForPasteboardType(const QString &type)
{
    for (const TypeMapping &t : kTypes)
        if (type == QLatin1String(t.pasteboardType))
            return QString::fromLatin1(t.mimeType);
    return {};
}

int Pasteboard::numberOfItems() const
{
    const QMimeData *data = clipboardData();
    return data && !data->formats().isEmpty() ? 1 : 0;
}

QList<int> Pasteboard::itemSetWithPasteboardTypes(const QStringList &types) const
{
    // One type with a value is enough, as all types belong to the single item 0.
    for (const QString &type : types)
        if (itemValue(type).isValid())
            return {0};
    return {};
}

QVariantList Pasteboard::valuesForPasteboardType(const QString &type, const QList<int> &itemSet) const
{
    QVariantList values;
    // A set without index 0 selects nothing, even if the clipboard holds the type.
    if (itemSet.contains(0))
        if (const QVariant value = itemValue(type); value.isValid())
            values.append(value);
    return values;
}

QString Pasteboard::string() const
{
    const QMimeData *data = clipboardData();
    if (!data || !data->hasText())
        return {};
    // A null string means that there is no text, so text that is present but empty has to come
    // back as empty and not null.
    const QString text = data->text();
    return text.isNull() ? QStringLiteral("") : text;
}

void Pasteboard::setValue(const QVariant &value, const QString &type)
{
    const QString mime = mimeTypeForPasteboardType(type);
    if (mime.isNull())
        return;
    auto data = new QMimeData;
    if (isText(mime))
        data->setText(value.toString());
    else
        data->setData(mime, value.toByteArray());
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace tw
