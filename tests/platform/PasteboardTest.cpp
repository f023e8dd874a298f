// The pasteboard layer over the clipboard: what callers store by pasteboard
// type is what the clipboard offers by MIME type, and the reverse.
#include "platform/desktop/Pasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// The order matters: TypesMapToMimeTypes pairs these by index with its own list of MIME types.
const QStringList kImageTypes = {QStringLiteral("public.jpeg"),        QStringLiteral("public.jpeg-2000"),
                                 QStringLiteral("public.png"),         QStringLiteral("public.tiff"),
                                 QStringLiteral("com.compuserve.gif"), QStringLiteral("com.microsoft.bmp")};

// Returns a one-coloured image as file bytes in the given format. The default size has unequal
// sides, so a decoded image with width and height swapped would be noticed.
QByteArray encoded(const char *format, QSize size = {7, 5})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Reads the system clipboard without going through Pasteboard, so a test can compare the two
// sides. The clipboard owns the data and may replace it at the next change, so fetch it anew
// instead of keeping the reference.
const QMimeData &clipboard() { return *QGuiApplication::clipboard()->mimeData(); }

} // namespace

TEST(Pasteboard, TypesMapToMimeTypes)
{
    const QStringList mimes = {QStringLiteral("image/jpeg"), QStringLiteral("image/jp2"), QStringLiteral("image/png"),
                               QStringLiteral("image/tiff"), QStringLiteral("image/gif"), QStringLiteral("image/bmp")};
    for (int i = 0; i < kImageTypes.size(); ++i)
        EXPECT_EQ(Pasteboard::mimeTypeForPasteboardType(kImageTypes[i]), mimes[i]);
    EXPECT_EQ(Pasteboard::mimeTypeForPasteboardType(QStringLiteral("public.text")), QStringLiteral("text/plain"));
    // A type without a mapping gives a null string rather than some default MIME type.
    EXPECT_TRUE(Pasteboard::mimeTypeForPasteboardType(QStringLiteral("public.movie")).isNull());
}

TEST(Pasteboard, PngItemRoundTrips)
{
    Pasteboard &board = Pasteboard::generalPasteboard();
    const QByteArray png = encoded("PNG");
    board.setValue(png, QStringLiteral("public.png"));

    // The bytes must match exactly: the image is passed on as it was stored, not decoded and
    // encoded again.
    EXPECT_EQ(clipboard().data(QStringLiteral("image/png")), png);
    EXPECT_EQ(board.numberOfItems(), 1);
    // The result holds item indexes, not types: item 0 is listed because at least one of the asked
    // types is present.
    const QList<int> items = board.itemSetWithPasteboardTypes(kImageTypes);
    ASSERT_EQ(items, QList<int>{0});
    // Being in the item set does not mean that an item has each asked type; a PNG is not converted
    // to answer for JPEG.
    EXPECT_TRUE(board.valuesForPasteboardType(QStringLiteral("public.jpeg"), items).isEmpty());
    const QVariantList values = board.valuesForPasteboardType(QStringLiteral("public.png"), items);
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values.first().toByteArray(), png);
    EXPECT_EQ(QImage::fromData(values.first().toByteArray()).size(), QSize(7, 5));
    // Null means that the clipboard has no text, as opposed to the empty but non-null text checked
    // in the next test.
    EXPECT_TRUE(board.string().isNull());
}

TEST(Pasteboard, TextItemRoundTripsAndClearingLeavesAnEmptyText)
{
    Pasteboard &board = Pasteboard::generalPasteboard();
    const QString text = QStringLiteral("HTTPS://host.example/a b \u00e9\u2713");
    board.setValue(text, QStringLiteral("public.text"));
    EXPECT_EQ(clipboard().text(), text);
    EXPECT_EQ(board.string(), text);
    EXPECT_TRUE(board.itemSetWithPasteboardTypes(kImageTypes).isEmpty());
    EXPECT_EQ(board.valuesForPasteboardType(QStringLiteral("public.text"), {0}), QVariantList{text});

    // Storing a null string still leaves one item of type text/plain, and it reads back as empty,
    // not null. Callers can therefore tell a text that was emptied from a clipboard without text.
    board.setValue(QString(), QStringLiteral("public.text"));
    EXPECT_EQ(board.numberOfItems(), 1);
    EXPECT_TRUE(clipboard().hasFormat(QStringLiteral("text/plain")));
    EXPECT_FALSE(board.string().isNull());
    EXPECT_TRUE(board.string().isEmpty());
}

TEST(Pasteboard, ReadsWhatAnotherProgramOffers)
{
    // One item offered as JPEG and TIFF, with text beside it.
    auto offer = new QMimeData;
    offer->setData(QStringLiteral("image/jpeg"), encoded("JPEG"));
    offer->setData(QStringLiteral("image/tiff"), encoded("TIFF"));
    offer->setText(QStringLiteral("caption"));
    // The clipboard takes ownership of the offer, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(offer);

    Pasteboard &board = Pasteboard::generalPasteboard();
    const QList<int> items = board.itemSetWithPasteboardTypes(kImageTypes);
    ASSERT_EQ(items, QList<int>{0});
    // Both formats belong to the same item 0, and each is read by its own type.
    EXPECT_EQ(board.valuesForPasteboardType(QStringLiteral("public.jpeg"), items).size(), 1);
    EXPECT_EQ(board.valuesForPasteboardType(QStringLiteral("public.tiff"), items).size(), 1);
    EXPECT_TRUE(board.valuesForPasteboardType(QStringLiteral("public.png"), items).isEmpty());
    EXPECT_EQ(board.string(), QStringLiteral("caption"));

    // An image held as an image rather than as bytes is the PNG value.
    QImage image(3, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(image);
    // The value here is a QImage, whereas a PNG stored as bytes comes back as a QByteArray. Code
    // that reads public.png has to handle both.
    const QVariantList values = board.valuesForPasteboardType(QStringLiteral("public.png"), {0});
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values.first().value<QImage>().size(), QSize(3, 4));

    QGuiApplication::clipboard()->clear();
    // Clearing the clipboard itself removes the item, unlike storing an empty text, which leaves
    // one.
    EXPECT_EQ(board.numberOfItems(), 0);
    EXPECT_TRUE(board.itemSetWithPasteboardTypes(kImageTypes).isEmpty());
    EXPECT_TRUE(board.string().isNull());
}
