/*
 * Draws one of two pictures, placed in the view's bounds by the content mode. The setters store
 * their value and ask for a repaint, and painting works the rectangle out afresh, so nothing is
 * cached between changes.
 */
#include "platform/ui/ImageView.h"

#include <QPainter>

namespace tw {

ImageView::ImageView(const UIImage &image) : View(CGRectMake(0, 0, image.size().width, image.size().height)), m_image(image)
{
    setUserInteractionEnabled(false);
}

void ImageView::setImage(const UIImage &image)
{
    m_image = image;
    update();
}

const UIImage &ImageView::shown() const { return m_highlighted && !m_highlightedImage.isNull() ? m_highlightedImage : m_image; }

CGRect ImageView::imageRect() const
{
    const CGRect box = bounds();
    const CGSize size = shown().size();
    if (size.width <= 0 || size.height <= 0)
        return CGRectZero;
    // A picture of 200 by 100 in a box of 100 by 100 gives scales 0.5 and 1: aspect fit takes 0.5
    // and draws 100 by 50 at y 25, aspect fill takes 1 and starts at x -50.
    float sx = box.size.width / size.width, sy = box.size.height / size.height;
    switch (m_mode) {
    case UIViewContentMode::ScaleToFill:
        return box;
    case UIViewContentMode::ScaleAspectFit:
        sx = sy = std::min(sx, sy);
        break;
    case UIViewContentMode::ScaleAspectFill:
        sx = sy = std::max(sx, sy);
        break;
    case UIViewContentMode::Center:
        sx = sy = 1;
        break;
    }
    const float w = size.width * sx, h = size.height * sy;
    return CGRectMake((box.size.width - w) / 2, (box.size.height - h) / 2, w, h);
}

void ImageView::paintEvent(QPaintEvent *event)
{
    View::paintEvent(event);
    if (shown().isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const CGRect r = imageRect();
    p.drawImage(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height), shown().uprightImage());
}

} // namespace tw
