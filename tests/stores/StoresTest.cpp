// The temporary image store and the web file stores.
#include "platform/core/AppHome.h"
#include "platform/core/UserDefaults.h"
#include "stores/TmpFileManager.h"
#include "stores/WebFileManager.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::writeFile;

namespace {

// The tests tell a picture from its preview by size alone, so one flat colour is enough.
UIImage solid(int w, int h, QColor c = Qt::red)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return UIImage(img);
}

// Sorting by name is also sorting by number while the names are zero-padded to one width, so
// first() is the lowest number and last() the highest.
QStringList files(const QString &dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

// A PDF of pages pages, each showing its number, at path.
void writeNumberedPdf(const QString &path, int pages)
{
    tw::test::writePdf(path, pages, [](QPainter &p, QRect, int i) { p.drawText(100, 100, QString::number(i + 1)); });
}

} // namespace

TEST(TmpFileManager, KeysAndFilesCountOnAcrossPrepare)
{
    TmpFileManager store;
    store.prepare();
    QStringList keys;
    for (int i = 0; i < 5; ++i)
        keys << store.addImage(solid(40, 30), solid(8, 6));
    // Keys are plain decimal text, while the file names pad the same number to eight digits: key 0
    // belongs to 00000000.jpg.
    EXPECT_EQ(keys, QStringList({"0", "1", "2", "3", "4"}));
    EXPECT_EQ(files(TmpFileManager::directory()).first(), "00000000.jpg");
    EXPECT_EQ(store.imageForName("3", false).size(), CGSizeMake(40, 30));
    EXPECT_EQ(store.imageForName("3", true).size(), CGSizeMake(8, 6));

    // A second prepare() empties the folder and forgets the pictures but keeps the count. After
    // keys 0 to 4 the next one is 5, so an old key held by a caller cannot come to mean a new
    // picture.
    store.prepare();
    EXPECT_TRUE(files(TmpFileManager::directory()).isEmpty());
    EXPECT_TRUE(store.imageForName("3", false).isNull());
    EXPECT_EQ(store.addImage(solid(40, 30), solid(8, 6)), "5");
    EXPECT_EQ(files(TmpFileManager::directory()), QStringList{"00000005.jpg"});

    store.removeImage("5");
    EXPECT_TRUE(files(TmpFileManager::directory()).isEmpty());
    EXPECT_TRUE(store.imageForName("5", false).isNull());
    // A key that was not handed out gives a null image, just as a removed one does.
    EXPECT_TRUE(store.imageForName("nothing", true).isNull());
}

// The camera picture has the fixed key Camera and leaves no file in the folder. Called without a
// second argument, imageForName() follows the setPreview() switch: 50 by 20 before it, 5 by 2
// after.
TEST(TmpFileManager, CameraPictureLivesInMemory)
{
    TmpFileManager store;
    store.prepare();
    EXPECT_TRUE(store.imageForName("Camera").isNull());
    EXPECT_EQ(store.addCameraImage(solid(50, 20), solid(5, 2)), "Camera");
    EXPECT_TRUE(files(TmpFileManager::directory()).isEmpty());
    EXPECT_EQ(store.imageForName("Camera").size(), CGSizeMake(50, 20));
    store.setPreview(true);
    EXPECT_EQ(store.imageForName("Camera").size(), CGSizeMake(5, 2));
    store.releaseCameraImage();
    EXPECT_TRUE(store.imageForName("Camera").isNull());
}

TEST(TmpFileManager, PreviewIconsAreRebuiltOnlyAfterRelease)
{
    TmpFileManager store;
    store.prepare();
    // The given previews are 10 by 10, a size no rebuilt icon has here, so the size alone shows
    // whether an icon was remade.
    const QString wide = store.addImage(solid(400, 300), solid(10, 10));
    const QString tall = store.addImage(solid(300, 400), solid(10, 10));
    store.setPreviewIcons(); // nothing released: the given previews stay
    EXPECT_EQ(store.imageForName(wide, true).size(), CGSizeMake(10, 10));

    // Removing the previews sets the release flag, and setPreviewIcons() rebuilds only while it is
    // set, then clears it.
    store.removePreviewImages();
    EXPECT_TRUE(store.isRelease());
    EXPECT_TRUE(store.imageForName(wide, true).isNull());
    store.setPreviewIcons();
    EXPECT_FALSE(store.isRelease());
    // The longer side becomes 78 and the other keeps the ratio: 300 * 78 / 400 = 58.5, hence 59.
    // The tall picture gives the same two numbers swapped.
    EXPECT_EQ(store.imageForName(wide, true).size(), CGSizeMake(78, 59)); // 58.5 rounded up
    EXPECT_EQ(store.imageForName(tall, true).size(), CGSizeMake(59, 78));

    // The pad setting takes effect at the next rebuild, so the previews are removed again first.
    // The longer side is then 188, and 300 * 188 / 400 is exactly 141.
    store.setPadDevice(true);
    store.removePreviewImages();
    store.setPreviewIcons();
    EXPECT_EQ(store.imageForName(wide, true).size(), CGSizeMake(188, 141));
}

TEST(WebFileManager, CaptureStoreNumbering)
{
    // The capture store is one folder shared by static functions, so files left by another test
    // would shift the numbers expected below.
    WebFileManager::deleteWebFiles();
    EXPECT_EQ(WebFileManager::webFilesCount(), 0);
    // Numbering starts at 1 here, which leaves 0 free to mean that nothing was stored.
    EXPECT_EQ(WebFileManager::appendWebFiles("a", "png"), 1);
    EXPECT_EQ(WebFileManager::appendWebFiles("b", "png"), 2);
    EXPECT_EQ(WebFileManager::appendWebFiles("c", "png"), 3);
    EXPECT_EQ(files(WebFileManager::webFilesDir()).last(), "00000003.png");
    EXPECT_EQ(WebFileManager::webFilesCount(), 3);
    EXPECT_EQ(WebFileManager::getWebFileURLString(3, "png"), WebFileManager::webFilesDir() + "/00000003.png");
    EXPECT_TRUE(WebFileManager::getWebFileURL(3, "png").isLocalFile());
    // Names from outside stay inside the store.
    EXPECT_EQ(WebFileManager::appendWebFiles("x", "../../escape"), 0);
    // A separator in the extension is refused even without dots, and so is an empty extension. The
    // count of 3 afterwards shows that no refused call left a file behind.
    EXPECT_EQ(WebFileManager::appendWebFiles("x", "a/b"), 0);
    EXPECT_EQ(WebFileManager::appendWebFiles("x", ""), 0);
    EXPECT_EQ(WebFileManager::webFilesCount(), 3);
    WebFileManager::deleteWebFiles();
    EXPECT_EQ(WebFileManager::webFilesCount(), 0);
}

TEST(WebFileManager, PdfInTheCaptureStoreCountsItsPages)
{
    WebFileManager::deleteWebFiles();
    // The empty append only claims a number and its path; the real document is then written to
    // that path.
    const int n = WebFileManager::appendWebFiles(QByteArray(), "pdf");
    writeNumberedPdf(WebFileManager::getWebFileURLString(n, "pdf"), 12);
    // For a PDF the count is its pages, not its files: one file of 12 pages answers 12.
    EXPECT_EQ(WebFileManager::webFilesCount(), 12);
    // isPDF() answers true for an html address because the capture store holds a PDF, while
    // isPDFFile() goes by the address alone. Once the store is emptied, isPDF() answers false for
    // the same address.
    EXPECT_TRUE(WebFileManager::isPDF("http://example.invalid/page.html"));
    EXPECT_FALSE(WebFileManager::isPDFFile("http://example.invalid/page.html"));
    WebFileManager::deleteWebFiles();
    EXPECT_FALSE(WebFileManager::isPDF("http://example.invalid/page.html"));
}

TEST(WebFileManager, FileTypesByExactExtension)
{
    // An extension counts in all lower or all upper case, so a.Png is refused. It must also be the
    // last one, and a bare jpg without a dot has none.
    const std::pair<const char *, bool> images[] = {
        {"a.tiff", true},
        {"a.TIFF", true},
        {"a.tif", true},
        {"a.TIF", true},
        {"a.jpeg", true},
        {"a.JPEG", true},
        {"a.jpg", true},
        {"a.JPG", true},
        {"a.png", true},
        {"a.PNG", true},
        {"a.gif", true},
        {"a.GIF", true},
        {"a.bmp", true},
        {"a.BMP", true},
        {"a.Png", false},
        {"a.jpg.html", false},
        {"jpg", false},
        {"a.pdf", false},
        {"http://h/x/photo.JPG", true},
    };
    for (const auto &[path, expected] : images)
        EXPECT_EQ(WebFileManager::isImage(path), expected) << path;
    // The capture store is emptied so that the answers below rest on the given names and not on a
    // PDF left there.
    WebFileManager::deleteWebFiles();
    EXPECT_TRUE(WebFileManager::isPDFFile("doc.pdf"));
    EXPECT_TRUE(WebFileManager::isPDFFile("doc.PDF"));
    EXPECT_FALSE(WebFileManager::isPDFFile("doc.Pdf"));
    EXPECT_TRUE(WebFileManager::isFile("doc.PDF"));
    EXPECT_TRUE(WebFileManager::isFile("a.gif"));
    EXPECT_FALSE(WebFileManager::isFile("index.html"));
}

// Saved files count from 0, unlike captures, and the setting Web File Index holds the next number
// to use. The two names expected here need that counter to stand at 0 when the test begins.
TEST(WebFileManager, SavedFilesCountOnAcrossARestart)
{
    const QString first = WebFileManager::saveFile("one", "pdf");
    const QString second = WebFileManager::saveFile("two", "png");
    EXPECT_EQ(first, "00000000.pdf");
    EXPECT_EQ(second, "00000001.png");
    EXPECT_TRUE(QFile::exists(WebFileManager::saveDir() + "/" + second));
    // A fresh settings store reads the counter back from its file.
    UserDefaults restarted(UserDefaults::standard().path());
    EXPECT_EQ(restarted.integerForKey("Web File Index"), 2);
    // A refused extension gives an empty name and uses up no number, so the counter stays at 2.
    EXPECT_TRUE(WebFileManager::saveFile("x", "../x").isEmpty());
    EXPECT_EQ(UserDefaults::standard().integerForKey("Web File Index"), 2);

    // Both names would lead out of the folder if joined to its path. The store must still stand
    // after them, while a proper name is removed.
    WebFileManager::removeFile("..");
    WebFileManager::removeFile("../Images");
    EXPECT_TRUE(QDir(WebFileManager::saveDir()).exists());
    WebFileManager::removeFile(first);
    EXPECT_FALSE(QFile::exists(WebFileManager::saveDir() + "/" + first));
}

TEST(WebFileManager, SavedFilesBeyondEightDigitsAreReadAndRemoved)
{
    UserDefaults &defaults = UserDefaults::standard();
    // 99999999 is the last number that fits eight digits. The next name grows to nine digits
    // instead of being cut or wrapping round, and reading and removing must accept both lengths.
    defaults.setInteger(99999999, "Web File Index");
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::green);
    // Real PNG bytes are needed because the files are read back as pictures, and their size of 4
    // by 3 is compared.
    const QByteArray png = UIImage(img).PNGRepresentation();
    const QString eight = WebFileManager::saveFile(png, "png");
    const QString nine = WebFileManager::saveFile(png, "png");
    EXPECT_EQ(eight, "99999999.png");
    EXPECT_EQ(nine, "100000000.png");
    for (const QString &name : {eight, nine}) {
        SCOPED_TRACE(name.toStdString());
        const QString address = "file://" + WebFileManager::saveDir() + "/" + name;
        EXPECT_EQ(WebFileManager::getFileImage(address).size(), CGSizeMake(4, 3));
        WebFileManager::removeFile(name);
        EXPECT_FALSE(QFile::exists(WebFileManager::saveDir() + "/" + name));
    }

    // A negative counter would name a file that is never read back.
    defaults.setInteger(-5, "Web File Index");
    EXPECT_TRUE(WebFileManager::saveFile(png, "png").isEmpty());
    // The refusal leaves the counter at -5 rather than repairing it, so saving goes on failing
    // until the setting is changed or removed.
    EXPECT_EQ(defaults.integerForKey("Web File Index"), -5);
    EXPECT_TRUE(files(WebFileManager::saveDir()).filter("-").isEmpty());
    // Without the key, counting starts afresh, so the odd value does not reach the tests that run
    // later in the same process.
    defaults.removeObjectForKey("Web File Index");
}

TEST(WebFileManager, SaveThatCannotWriteAnswersNoName)
{
    // A plain file where the store's folder should be: nothing can be written.
    const QString folder = AppHome::libraryPreferences() + "/WebSavedFiles";
    // The real folder has to go first, since a file cannot be created where a folder of that name
    // exists.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(WebFileManager::saveFile("data", "pdf").isEmpty());
    QFile::remove(folder);
    // With the blocker gone the next save succeeds although the folder was deleted above, so an
    // earlier failure does not stick.
    const QString name = WebFileManager::saveFile("data", "pdf");
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(QFile::exists(WebFileManager::saveDir() + "/" + name));
}

TEST(WebFileManager, SavedDocumentsByAddress)
{
    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QString png = WebFileManager::saveFile(UIImage(img).PNGRepresentation(), "png");
    // Saving empty data claims a name in the store, and the three-page document is then written
    // over that file.
    const QString pdf = WebFileManager::saveFile(QByteArray(), "pdf");
    writeNumberedPdf(WebFileManager::saveDir() + "/" + pdf, 3);
    EXPECT_EQ(WebFileManager::getFileImage("file://" + WebFileManager::saveDir() + "/" + png).size(), CGSizeMake(30, 20));
    EXPECT_EQ(WebFileManager::pdfPageNumber("file://" + WebFileManager::saveDir() + "/" + pdf), 3);
    // Only the last component counts, and only a store name is looked up there.
    EXPECT_EQ(WebFileManager::pdfPageNumber("https://elsewhere.invalid/docs/" + pdf), 3);
    // The last component here is two dots, which is no store name, so no picture comes back.
    EXPECT_TRUE(WebFileManager::getFileImage("file:///etc/..").isNull());
    // A document that cannot be found has 0 pages.
    EXPECT_EQ(WebFileManager::pdfPageNumber("file:///nonexistent/nothing.pdf"), 0);
    // A PDF outside the store opens by its own address.
    QTemporaryDir tmp;
    writeNumberedPdf(tmp.filePath("outside.pdf"), 2);
    EXPECT_EQ(WebFileManager::pdfPageNumber(QUrl::fromLocalFile(tmp.filePath("outside.pdf")).toString()), 2);
}

namespace {

// Waits, turning the event loop, for one download's answer.
std::optional<QByteArray> pdfData(const QString &address)
{
    // The callback writes to locals by reference, so the context is made here as well and lives no
    // longer than this call, even when the wait runs out.
    QObject context;
    bool came = false;
    std::optional<QByteArray> answer;
    WebFileManager::isPDFData(address, &context, [&](const std::optional<QByteArray> &pdf) {
        answer = pdf;
        came = true;
    });
    // The loop has not turned yet, so an answer already present would mean that the callback ran
    // inside isPDFData() itself.
    EXPECT_FALSE(came) << "answered inside the call";
    EXPECT_TRUE(QTest::qWaitFor([&] { return came; }, tw::test::workWaitMs())) << address.toStdString();
    return answer;
}

URLFetchResult fileData(const QString &address)
{
    QObject context;
    std::optional<URLFetchResult> answer;
    WebFileManager::getFile(address, &context, [&](const URLFetchResult &r) { answer = r; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, tw::test::workWaitMs())) << address.toStdString();
    // On a timeout the optional is empty; a result with an error text then lets the caller's
    // comparison fail instead of reading a value that is not there.
    return answer.value_or(URLFetchResult{{}, "no answer"});
}

} // namespace

TEST(WebFileManager, DownloadsAgainstAnHttpServerAnswerOnTheCallersLoop)
{
    QTemporaryDir root;
    writeNumberedPdf(root.filePath("doc.pdf"), 1);
    writeFile(root.filePath("four.bin"), "%PDF");
    writeFile(root.filePath("page.html"), "<html>not a pdf</html>");
    writeFile(root.filePath("photo.png"), "png bytes");
    test::Peer server("http-files.sh", {root.path()});
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    // The server script prints its port on the first line and the path of its request log on the
    // second.
    const QString base = "http://127.0.0.1:" + server.lines().value(0) + "/";
    const QString log = server.lines().value(1);

    const std::optional<QByteArray> pdf = pdfData(base + "doc.pdf");
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(pdf->startsWith("%PDF"));
    // The file holds the mark %PDF and nothing after it, which is too short to pass as a document.
    EXPECT_FALSE(pdfData(base + "four.bin")); // exactly 4 bytes
    EXPECT_FALSE(pdfData(base + "page.html"));
    EXPECT_FALSE(pdfData(base + "missing.pdf"));
    // The picture does exist on the server, so the refusal comes from the address; the log read at
    // the end confirms that it was not requested.
    EXPECT_FALSE(pdfData(base + "photo.png"));
    EXPECT_FALSE(pdfData(QString()));
    EXPECT_EQ(fileData(base + "page.html").body, "<html>not a pdf</html>");
    const URLFetchResult missing = fileData(base + "missing.html"); // a 404 page is no file
    EXPECT_TRUE(missing.body.isEmpty());
    EXPECT_EQ(missing.error, "HTTP 404");
    EXPECT_FALSE(fileData("ftp://127.0.0.1/x").ok());

    // The caller's loop keeps turning while a slow server holds the answer back.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    // At one tick every 20 ms, the ten ticks asked for below need about 200 ms of a turning loop,
    // which the slow address leaves time for.
    tick.start(20);
    EXPECT_EQ(fileData(base + "slow/page.html").body, "<html>not a pdf</html>");
    EXPECT_GE(ticks, 10) << "the loop stood still during the download";

    // A context gone first: no answer.
    bool answered = false;
    {
        QObject context;
        // The context dies at the closing brace, before the loop turns again and while the server
        // still holds the answer back.
        WebFileManager::getFile(base + "slow/page.html", &context, [&](const URLFetchResult &) { answered = true; });
    }
    // The loop has to run during this wait, or a late answer could not arrive and the check after
    // it would show nothing.
    QTest::qWait(1500);
    EXPECT_FALSE(answered);

    QFile requests(log);
    ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
    const QByteArray seen = requests.readAll();
    EXPECT_FALSE(seen.contains("photo.png")) << seen.toStdString();
    // This proves that the log records requests at all; with an empty log, the missing photo.png
    // would mean nothing.
    EXPECT_TRUE(seen.contains("GET /doc.pdf"));
}
