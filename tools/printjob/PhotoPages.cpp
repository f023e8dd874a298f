#include "PhotoPages.h"

#include "engine/job/oKarun.h"
#include "platform/core/Values.h"

namespace tw {

bool PhotoPages::load(const QStringList &files, QTextStream &err)
{
    m_store->prepare();
    QStringList keys;
    for (const QString &file : files) {
        const UIImage image = UIImage::imageWithContentsOfFile(file);
        if (image.isNull()) {
            err << "printjob: cannot read " << file << "\n";
            return false;
        }
        keys << m_store->addImage(image, UIImage());
    }
    m_renderer.setTmpFile(m_store);
    m_renderer.setImages(keys);
    return true;
}

void PhotoPages::configure(QVariantMap &params, unsigned format, unsigned orientation)
{
    params[oKarunKey::Format] = format;
    params[oKarunKey::Orientation] = orientation;
    params[oKarunKey::PrintMode] = 2;
    m_renderer.setMode(2);
    m_renderer.setFormat(format);
    m_renderer.setOrientation(orientation);
    m_renderer.setPaperCode(unsigned(intValue(params.value(oKarunKey::PaperCode))));
    m_renderer.setResolution(intValue(params.value(oKarunKey::Resolution)));
    m_renderer.setPrinterKind(intValue(params.value(oKarunKey::PrinterKind)));
    m_renderer.setColor(boolValue(params.value(oKarunKey::Color)));
    m_renderer.beginJob();
}

} // namespace tw
