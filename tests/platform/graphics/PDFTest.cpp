#include "GraphicsFixtures.h"

#include "platform/graphics/CGContext.h"
#include "platform/pdf/PDFDocument.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace tw;

namespace {

class PDFDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::writeSamplePdf(path("source.pdf")));
        // Page 2 turned a quarter clockwise.
        ASSERT_TRUE(test::qpdf({path("source.pdf"), QStringLiteral("--rotate=+90:2"), path("plain.pdf")}));
        ASSERT_TRUE(test::qpdf({QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                                QStringLiteral("128"), QStringLiteral("--use-aes=y"), QStringLiteral("--extract=n"),
                                QStringLiteral("--"), path("plain.pdf"), path("user.pdf")}));
        ASSERT_TRUE(test::qpdf({QStringLiteral("--encrypt"), QString(), QStringLiteral("owner"), QStringLiteral("128"),
                                QStringLiteral("--use-aes=y"), QStringLiteral("--print=none"), QStringLiteral("--"),
                                path("plain.pdf"), path("owner.pdf")}));
        ASSERT_TRUE(
            test::qpdf({QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"), QStringLiteral("256"),
                        QStringLiteral("--print=none"), QStringLiteral("--"), path("plain.pdf"), path("aes256.pdf")}));
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// Everything a locked document answers, without asking the reader.
void expectNothingWhileLocked(const PDFDocument &doc)
{
    EXPECT_TRUE(doc.isLocked());
    EXPECT_EQ(doc.numberOfPages(), 0);
    EXPECT_FALSE(doc.allowsPrinting());
    EXPECT_FALSE(doc.allowsCopying());
    EXPECT_EQ(doc.cropBox(1), CGRectZero);
    EXPECT_EQ(doc.rotationAngle(2), 0);
    EXPECT_TRUE(doc.renderPage(1, 72).isNull());
    std::vector<uint8_t> px(50 * 50, 255);
    auto ctx = CGContext::createBitmap(px.data(), 50, 50, 50, PixelFormat::Gray8);
    doc.drawPage(*ctx, 1);
    EXPECT_TRUE(ctx->pixels().isWhite());
}

} // namespace

TEST_F(PDFDocumentTest, PlainDocumentAnswersPagesBoxesAndRotation)
{
    auto doc = PDFDocument::open(path("plain.pdf"));
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->isLocked());
    EXPECT_TRUE(doc->unlockWithPassword(QStringLiteral("anything")));
    EXPECT_EQ(doc->numberOfPages(), 2);
    EXPECT_TRUE(doc->allowsPrinting());
    EXPECT_TRUE(doc->allowsCopying());
    EXPECT_EQ(doc->cropBox(1), CGRectMake(0, 0, 200, 300));
    EXPECT_EQ(doc->cropBox(2), CGRectMake(0, 0, 200, 300)); // before its rotation
    EXPECT_EQ(doc->rotationAngle(1), 0);
    EXPECT_EQ(doc->rotationAngle(2), 90);
    EXPECT_EQ(doc->cropBox(3), CGRectZero);
    EXPECT_EQ(doc->cropBox(0), CGRectZero);
    EXPECT_EQ(doc->renderPage(2, 72).size(), QSize(300, 200));

    QFile f(path("plain.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    auto fromData = PDFDocument::openData(f.readAll());
    ASSERT_NE(fromData, nullptr);
    EXPECT_EQ(fromData->numberOfPages(), 2);
    EXPECT_EQ(PDFDocument::openData(QByteArray("%PDF-1.4 nonsense")), nullptr);
    EXPECT_EQ(PDFDocument::open(path("missing.pdf")), nullptr);
}

// A one-page PDF of the given size in points, with a correct cross-reference table.
QByteArray pdfOfPageSize(int side)
{
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(side) + " " + QByteArray::number(side) + "] >>",
    };
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
        QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

TEST(PDFDocument, HugePageIsNotRenderedWhole)
{
    // 200 inches square: at 300 dpi that would be 3.6 thousand million pixels.
    auto doc = PDFDocument::openData(pdfOfPageSize(14400));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->cropBox(1), CGRectMake(0, 0, 14400, 14400));
    EXPECT_TRUE(doc->renderPage(1, 300).isNull());
    EXPECT_EQ(doc->renderPage(1, 2).size(), QSize(400, 400));
}

TEST_F(PDFDocumentTest, UserPasswordDocumentStaysSilentUntilUnlocked)
{
    for (const char *file : {"user.pdf", "aes256.pdf"}) {
        for (const char *password : {"user", "owner"}) {
            auto doc = PDFDocument::open(path(file));
            ASSERT_NE(doc, nullptr) << file;
            expectNothingWhileLocked(*doc);
            EXPECT_FALSE(doc->unlockWithPassword(QString()));
            EXPECT_FALSE(doc->unlockWithPassword(QStringLiteral("wrong")));
            expectNothingWhileLocked(*doc);
            ASSERT_TRUE(doc->unlockWithPassword(QString::fromLatin1(password))) << file << " " << password;
            EXPECT_FALSE(doc->isLocked());
            EXPECT_EQ(doc->numberOfPages(), 2);
            EXPECT_EQ(doc->rotationAngle(2), 90);
            const bool owner = QByteArray(password) == "owner";
            // user.pdf forbids copying, aes256.pdf printing; the owner may do both.
            EXPECT_EQ(doc->allowsCopying(), owner || QByteArray(file) == "aes256.pdf") << file << " " << password;
            EXPECT_EQ(doc->allowsPrinting(), owner || QByteArray(file) == "user.pdf") << file << " " << password;
            EXPECT_FALSE(doc->renderPage(1, 36).isNull());
        }
    }
}

TEST_F(PDFDocumentTest, OwnerPasswordOnlyOpensWithItsRestrictions)
{
    auto doc = PDFDocument::open(path("owner.pdf"));
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->isLocked());
    EXPECT_EQ(doc->numberOfPages(), 2);
    EXPECT_FALSE(doc->allowsPrinting());
    EXPECT_TRUE(doc->allowsCopying());
}

TEST_F(PDFDocumentTest, DrawsThePageUnderTheContextTransform)
{
    auto doc = PDFDocument::open(path("plain.pdf"));
    ASSERT_NE(doc, nullptr);
    struct Case {
        const char *name;
        int w, h;
        void (*place)(CGContext &);
        QPoint black, white; // device pixels from the top left
    } cases[] = {
        // Twice the size: the block covers x 40..120, rows 80..200.
        {"scaled", 400, 600, [](CGContext &c) { c.scaleCTM(2, 2); }, {80, 140}, {80, 300}},
        // A quarter turn clockwise: the block covers x 200..260, rows 20..60.
        {"turned",
         300,
         200,
         [](CGContext &c) {
             c.translateCTM(0, 200);
             c.rotateCTM(float(-M_PI / 2));
         },
         {230, 40},
         {100, 100}},
        // A half turn: x 140..180, rows 200..260.
        {"half turn",
         200,
         300,
         [](CGContext &c) {
             c.translateCTM(200, 300);
             c.rotateCTM(float(M_PI));
         },
         {160, 230},
         {40, 70}},
        // Mirrored: drawn as a picture; x 140..180, rows 40..100.
        {"mirrored",
         200,
         300,
         [](CGContext &c) {
             c.translateCTM(200, 0);
             c.scaleCTM(-1, 1);
         },
         {160, 70},
         {40, 70}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> px(size_t(c.w) * c.h, 255);
        auto ctx = CGContext::createBitmap(px.data(), c.w, c.h, c.w, PixelFormat::Gray8);
        c.place(*ctx);
        doc->drawPage(*ctx, 1);
        const PixelAccess p = ctx->pixels();
        EXPECT_LT(p.grey(c.black.x(), c.black.y()), 20) << c.name;
        EXPECT_GT(p.grey(c.white.x(), c.white.y()), 235) << c.name;
    }
}

TEST_F(PDFDocumentTest, PageHasNoBackgroundOfItsOwn)
{
    auto doc = PDFDocument::open(path("plain.pdf"));
    std::vector<uint8_t> px(200 * 300 * 4, 0);
    auto ctx = CGContext::createBitmap(px.data(), 200, 300, 800, PixelFormat::RGB32);
    ctx->setFillColor(0, 1, 0, 1);
    ctx->fillRect(CGRectMake(0, 0, 200, 300));
    doc->drawPage(*ctx, 1);
    const PixelAccess p = ctx->pixels();
    EXPECT_EQ(p.green(5, 5), 255);
    EXPECT_EQ(p.red(5, 5), 0);
}

namespace {

// Page n drawn at twice its size on white paper, as print bands draw it:
// through the recorded drawing of the page, not Poppler's picture of it.
QImage drawnPage(const PDFDocument &doc, int page)
{
    QImage image(400, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    auto ctx = CGContext::createBitmap(image.bits(), 400, 600, int(image.bytesPerLine()), PixelFormat::RGB32);
    ctx->scaleCTM(2, 2);
    doc.drawPage(*ctx, page, PDFDocument::Paper::White);
    return image;
}

} // namespace

TEST_F(PDFDocumentTest, PasswordsInAnyLettersAndInAnyOrderDrawTheDocument)
{
    // AES-256 takes its passwords as UTF-8. Each document is opened with one
    // right password, and the drawing reads it again with the passwords it
    // was given, the owner's first: a wrong one there must fail only that
    // try. The pages are those of the plain document.
    ASSERT_TRUE(test::qpdf({QStringLiteral("--encrypt"), QStringLiteral("pässwörd"), QStringLiteral("пароль"),
                            QStringLiteral("256"), QStringLiteral("--"), path("plain.pdf"), path("letters.pdf")}));
    ASSERT_TRUE(test::qpdf({QStringLiteral("--allow-weak-crypto"), QStringLiteral("--encrypt"), QStringLiteral("user"),
                            QStringLiteral("owner"), QStringLiteral("128"), QStringLiteral("--use-aes=n"), QStringLiteral("--"),
                            path("plain.pdf"), path("rc4.pdf")}));
    const auto plain = PDFDocument::open(path("plain.pdf"));
    ASSERT_NE(plain, nullptr);
    const QImage expected = drawnPage(*plain, 1);
    QImage blank(400, 600, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_NE(expected, blank);
    struct Case {
        const char *file;
        QString owner, user; // opened with
        QString unlock; // then unlocked with, when not empty
    } cases[] = {
        {"letters.pdf", {}, {}, QStringLiteral("pässwörd")},
        {"letters.pdf", {}, {}, QStringLiteral("пароль")},
        {"letters.pdf", QStringLiteral("wrong"), QStringLiteral("pässwörd"), {}},
        {"letters.pdf", QStringLiteral("пароли"), QStringLiteral("pässwörd"), {}},
        {"letters.pdf", QStringLiteral("пароль"), QStringLiteral("wrong"), {}},
        {"rc4.pdf", QStringLiteral("wrong"), QStringLiteral("user"), {}},
        {"user.pdf", QStringLiteral("wrong"), QStringLiteral("user"), {}},
        {"aes256.pdf", QStringLiteral("wrong"), QStringLiteral("user"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((QString::fromLatin1(c.file) + u' ' + c.owner + u'/' + c.user + u'/' + c.unlock).toStdString());
        const auto doc = PDFDocument::open(path(c.file), c.owner, c.user);
        ASSERT_NE(doc, nullptr);
        if (!c.unlock.isEmpty()) {
            EXPECT_TRUE(doc->isLocked());
            EXPECT_FALSE(doc->unlockWithPassword(QStringLiteral("pässwort")));
            EXPECT_TRUE(doc->unlockWithPassword(c.unlock));
        }
        ASSERT_FALSE(doc->isLocked());
        EXPECT_EQ(drawnPage(*doc, 1), expected);
    }
    // Wrong passwords only: locked, nothing drawn.
    const auto locked = PDFDocument::open(path("letters.pdf"), QStringLiteral("пароли"), QStringLiteral("passwörd"));
    ASSERT_NE(locked, nullptr);
    expectNothingWhileLocked(*locked);
}

TEST_F(PDFDocumentTest, AFileCutShortWhileItsPagesAreDrawnChangesNothingOfThem)
{
    // The file is read when the document opens: another program cutting it
    // short after the first page was drawn (which read a file mapped into
    // memory past its new end, and ended the process) leaves the document
    // as it was opened. A path that names no regular file opens nothing.
    const QString cut = path("cut.pdf");
    ASSERT_TRUE(QFile::copy(path("plain.pdf"), cut));
    const auto plain = PDFDocument::open(path("plain.pdf"));
    const auto doc = PDFDocument::open(cut);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(drawnPage(*doc, 1), drawnPage(*plain, 1));
    ASSERT_TRUE(QFile::resize(cut, 0));
    EXPECT_EQ(drawnPage(*doc, 2), drawnPage(*plain, 2));
    EXPECT_EQ(doc->numberOfPages(), 2);
    EXPECT_EQ(PDFDocument::open(cut), nullptr);
    EXPECT_EQ(PDFDocument::open(dir.path()), nullptr);
}
