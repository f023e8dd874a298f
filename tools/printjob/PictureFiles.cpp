#include "PictureFiles.h"

#include "platform/graphics/UIImage.h"

#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

bool quarterTurned(UIImageOrientation o)
{
    return o == UIImageOrientation::Left || o == UIImageOrientation::Right;
}

} // namespace

QSize uprightSizeOf(const QString &file)
{
    QSize stored;
    UIImageOrientation orientation = UIImageOrientation::Up;
    if (UIImage::readFileInfo(file, &stored, &orientation))
        return quarterTurned(orientation) ? stored.transposed() : stored;
    // A mirrored orientation: every one that turns a quarter has this bit.
    QImageReader reader(file);
    const QSize size = reader.size();
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
}

QSize decodeSizeFor(const QString &file, CGSize area, bool cover)
{
    QSize stored;
    UIImageOrientation orientation = UIImageOrientation::Up;
    if (!UIImage::readFileInfo(file, &stored, &orientation) || area.width <= 0 || area.height <= 0)
        return QSize();
    const bool quarter = quarterTurned(orientation);
    const QSize upright = quarter ? stored.transposed() : stored;
    const double sx = area.width / upright.width(), sy = area.height / upright.height();
    const double scale = cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSize drawn(std::max(1, int(std::ceil(upright.width() * scale))),
                      std::max(1, int(std::ceil(upright.height() * scale))));
    return quarter ? drawn.transposed() : drawn;
}

bool checkPicture(const QString &file, CGSize area, bool cover, QTextStream &err)
{
    if (UIImage::decodableFile(file, decodeSizeFor(file, area, cover)))
        return true;
    err << "printjob: cannot decode the image " << file << " (not a picture, or too large to decode)\n";
    return false;
}

DecodingPicture::DecodingPicture(const QString &path, QSize atLeast)
    : m_thread([this, path, atLeast] { decode(path, atLeast); })
{
}

DecodingPicture::~DecodingPicture()
{
    m_thread.join();
}

void DecodingPicture::decode(const QString &path, QSize atLeast)
{
    // Rows come in the picture's stored order: shown as they come only
    // when that is upright.
    QSize stored;
    UIImageOrientation orientation = UIImageOrientation::Down;
    const bool rowsInOrder = UIImage::readFileInfo(path, &stored, &orientation) && orientation == UIImageOrientation::Up;
    const jpeg::RowsDecoded tell = [this](const QImage &picture, int rows) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_sized)
                m_picture = picture;
            m_sized = true;
            m_rows = rows;
        }
        m_changed.notify_all();
    };
    const QImage upright =
        UIImage::imageWithContentsOfFile(path, atLeast, rowsInOrder ? tell : jpeg::RowsDecoded()).uprightImage();
    {
        std::lock_guard lock(m_mutex);
        if (!m_sized)
            m_picture = upright;
        m_sized = true;
        m_failed = upright.isNull();
        m_ended = true;
        m_rows = upright.height();
    }
    m_changed.notify_all();
}

QImage DecodingPicture::picture()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_sized; });
    return m_failed ? QImage() : m_picture;
}

bool DecodingPicture::waitForRows(int rows)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_failed || m_rows >= rows; });
    return !m_failed;
}

bool DecodingPicture::whole()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ended; });
    return !m_failed;
}

} // namespace tw
