// The PDF reader plug-in: PdfReader.h's interface over Poppler for Qt.
#include "platform/pdf/PdfReader.h"

#include <poppler-qt6.h>

#include <memory>

namespace tw::pdf {

namespace {

Poppler::Page::Rotation rotationFor(int degrees)
{
    switch (((degrees % 360) + 360) % 360) {
    case 90: return Poppler::Page::Rotate90;
    case 180: return Poppler::Page::Rotate180;
    case 270: return Poppler::Page::Rotate270;
    default: return Poppler::Page::Rotate0;
    }
}

int degreesOf(Poppler::Page::Orientation o)
{
    switch (o) {
    case Poppler::Page::Landscape: return 90;
    case Poppler::Page::UpsideDown: return 180;
    case Poppler::Page::Seascape: return 270;
    case Poppler::Page::Portrait: break;
    }
    return 0;
}

class PopplerDocument : public ReaderDocument {
public:
    explicit PopplerDocument(std::unique_ptr<Poppler::Document> doc) : m_doc(std::move(doc)) {}

    bool isLocked() const override { return m_doc->isLocked(); }
    void unlock(const QByteArray &ownerPassword, const QByteArray &userPassword) override
    {
        m_doc->unlock(ownerPassword, userPassword);
    }
    bool okToPrint() const override { return m_doc->okToPrint(); }
    bool okToCopy() const override { return m_doc->okToCopy(); }
    int numPages() const override { return m_doc->numPages(); }
    bool pageInfo(int index, QSizeF *size, int *turnDegrees) const override
    {
        const std::unique_ptr<Poppler::Page> page = m_doc->page(index);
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
        m_doc->setRenderHint(Poppler::Document::IgnorePaperColor, !white);
        if (white)
            m_doc->setPaperColor(Qt::white);
    }
    QImage render(int index, double dpi, int x, int y, int width, int height, int turnDegrees) override
    {
        const std::unique_ptr<Poppler::Page> page = m_doc->page(index);
        return page ? page->renderToImage(dpi, dpi, x, y, width, height, rotationFor(turnDegrees)) : QImage();
    }

private:
    std::unique_ptr<Poppler::Document> m_doc;
};

ReaderDocument *made(std::unique_ptr<Poppler::Document> doc)
{
    return doc ? new PopplerDocument(std::move(doc)) : nullptr;
}

class PopplerReader final : public Reader {
public:
    ReaderDocument *open(const QString &path, const QByteArray &ownerPassword,
                         const QByteArray &userPassword) const override
    {
        return made(Poppler::Document::load(path, ownerPassword, userPassword));
    }
    ReaderDocument *openData(const QByteArray &data, const QByteArray &ownerPassword,
                             const QByteArray &userPassword) const override
    {
        return made(Poppler::Document::loadFromData(data, ownerPassword, userPassword));
    }
};

} // namespace

} // namespace tw::pdf

extern "C" __attribute__((visibility("default"))) const tw::pdf::Reader *twPdfReader()
{
    static const tw::pdf::PopplerReader reader;
    return &reader;
}
