// The PDF reader plug-in: PdfReader.h's interface over Poppler for Qt.
#include "platform/pdf/PdfReader.h"
#include "platform/pdf/PageRecording.h"

#include <poppler-qt6.h>

#include <QBuffer>

#include <memory>

namespace tw::pdf {

namespace {

// Folds any whole angle into 0 to 359 first: C++ keeps the sign of the dividend in a remainder, so
// -90 stays -90 after the first step, becomes 270 once 360 is added, and gives Rotate270. An angle
// that is not a multiple of 90 counts as unturned.
Poppler::Page::Rotation rotationFor(int degrees)
{
    switch (((degrees % 360) + 360) % 360) {
    case 90:
        return Poppler::Page::Rotate90;
    case 180:
        return Poppler::Page::Rotate180;
    case 270:
        return Poppler::Page::Rotate270;
    default:
        return Poppler::Page::Rotate0;
    }
}

int degreesOf(Poppler::Page::Orientation o)
{
    switch (o) {
    case Poppler::Page::Landscape:
        return 90;
    case Poppler::Page::UpsideDown:
        return 180;
    case Poppler::Page::Seascape:
        return 270;
    case Poppler::Page::Portrait:
        break;
    }
    return 0;
}

// The document's bytes, and the passwords last given for it.
struct DocumentSource {
    QByteArray data;
    QByteArray ownerPassword, userPassword;
};

// The bytes as a device that Poppler reads from: shared with the caller,
// never copied (Poppler's loadFromData would copy them once more).
std::unique_ptr<QBuffer> deviceOver(const QByteArray &data)
{
    auto device = std::make_unique<QBuffer>();
    // The bytes go in before the device opens, since QBuffer refuses new data while it is open.
    device->setData(data);
    // Unbuffered keeps QIODevice from holding a read buffer of its own on top of the shared bytes.
    device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    return device;
}

// Reads one set of bytes in two ways: m_doc answers the questions and renders whole images, while
// m_recorder, made on demand, draws parts.
class PopplerDocument : public ReaderDocument {
public:
    PopplerDocument(std::unique_ptr<QBuffer> device, std::unique_ptr<Poppler::Document> doc, DocumentSource source)
        : m_device(std::move(device)), m_doc(std::move(doc)), m_source(std::move(source))
    {
    }

    bool isLocked() const override { return m_doc->isLocked(); }
    void unlock(const QByteArray &ownerPassword, const QByteArray &userPassword) override
    {
        // Whether the passwords fit is not reported here; isLocked() tells. They are kept because
        // the recorder opens the bytes by itself and needs them again.
        m_doc->unlock(ownerPassword, userPassword);
        m_source.ownerPassword = ownerPassword;
        m_source.userPassword = userPassword;
    }
    bool okToPrint() const override { return m_doc->okToPrint(); }
    bool okToCopy() const override { return m_doc->okToCopy(); }
    int numPages() const override { return m_doc->numPages(); }
    bool pageInfo(int index, QSizeF *size, int *turnDegrees) const override
    {
        const std::unique_ptr<Poppler::Page> page = m_doc->page(index);
        // For an index without a page, size and turnDegrees keep what the caller had in them.
        if (!page)
            return false;
        *size = page->pageSizeF();
        *turnDegrees = degreesOf(page->orientation());
        return true;
    }
    void setAntialias(bool on) override
    {
        m_doc->setRenderHint(Poppler::Document::Antialiasing, on);
        m_doc->setRenderHint(Poppler::Document::TextAntialiasing, on);
    }
    void setPaperWhite(bool white) override
    {
        // The hint is the reverse of the argument: with it set, Poppler leaves the paper
        // unpainted, so the paper colour matters only when white is asked for.
        m_doc->setRenderHint(Poppler::Document::IgnorePaperColor, !white);
        if (white)
            m_doc->setPaperColor(Qt::white);
    }
    QImage render(int index, double dpi, int x, int y, int width, int height, int turnDegrees) override
    {
        const std::unique_ptr<Poppler::Page> page = m_doc->page(index);
        return page ? page->renderToImage(dpi, dpi, x, y, width, height, rotationFor(turnDegrees)) : QImage();
    }
    Drawn drawPart(int index, double dpi, int turnDegrees, bool antialias, bool whitePaper, QPoint at, QImage &target) override
    {
        // Only these two 32-bit formats are drawn into. Any other, or a locked document, fails
        // before a recorder is made.
        const bool alpha = target.format() == QImage::Format_ARGB32_Premultiplied;
        if (m_doc->isLocked() || (!alpha && target.format() != QImage::Format_RGB32))
            return Drawn::Failed;
        if (!m_recorder) {
            // The recorder reads the same bytes, which it holds a share of.
            const auto data = std::make_shared<const QByteArray>(m_source.data);
            // The recorder gets a bare pointer together with the shared data that keeps it valid;
            // that array is const, so it never detaches and moves its bytes. The passwords are
            // read once, at this moment.
            m_recorder =
                std::make_unique<PageRecorder>(data->constData(), size_t(data->size()), data,
                                               m_source.ownerPassword.toStdString(), m_source.userPassword.toStdString());
        }
        // bits() first gives the image its own pixels if it shares them, so drawing cannot alter
        // another copy.
        const PartTarget part{target.bits(), target.width(), target.height(), int(target.bytesPerLine()), alpha, at.x(), at.y()};
        switch (m_recorder->draw(index, dpi, turnDegrees, antialias, whitePaper, part)) {
        case PageRecorder::Drawn::Recorded:
            return Drawn::Read;
        case PageRecorder::Drawn::FromRecording:
            return Drawn::FromReading;
        case PageRecorder::Drawn::Failed:
            break;
        }
        return Drawn::Failed;
    }

    void forgetParts() override
    {
        // The recorder itself stays, so the next part does not have to set it up again.
        if (m_recorder)
            m_recorder->forget();
    }

private:
    std::unique_ptr<QBuffer> m_device; // read by m_doc, which goes first
    std::unique_ptr<Poppler::Document> m_doc;
    DocumentSource m_source;
    std::unique_ptr<PageRecorder> m_recorder; // made when a page is first drawn in parts
};

class PopplerReader final : public Reader {
public:
    ReaderDocument *openData(const QByteArray &data, const QByteArray &ownerPassword,
                             const QByteArray &userPassword) const override
    {
        std::unique_ptr<QBuffer> device = deviceOver(data);
        // Poppler keeps using the device after loading, so the device has to live as long as the
        // document. Wrong passwords still give a document, a locked one, which unlock() can open
        // later.
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(device.get(), ownerPassword, userPassword);
        if (!doc)
            return nullptr;
        // Moving the unique_ptr leaves the QBuffer at its address, so the pointer Poppler holds
        // stays good. The caller owns the result.
        return new PopplerDocument(std::move(device), std::move(doc), {data, ownerPassword, userPassword});
    }
};

} // namespace

} // namespace tw::pdf

// C linkage gives the function a plain name to look up in the library, and default visibility
// exports it even when the build hides symbols. The reader is one static object made on the first
// call; callers must not delete it.
extern "C" __attribute__((visibility("default"))) const tw::pdf::Reader *twPdfReader()
{
    static const tw::pdf::PopplerReader reader;
    return &reader;
}
