#pragma once
// A picture shown upright, scaled by the content mode (scale to fill,
// aspect fit, aspect fill or centred), with an optional highlighted picture.
#include "platform/graphics/UIImage.h"
#include "platform/ui/View.h"

namespace tw {

class ImageView : public View {
    Q_OBJECT
public:
    explicit ImageView(const UIImage &image = {});
    UIImage image() const { return m_image; }
    void setImage(const UIImage &image);
    UIImage highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(const UIImage &image)
    {
        m_highlightedImage = image;
        update();
    }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool on)
    {
        m_highlighted = on;
        update();
    }
    UIViewContentMode contentMode() const { return m_mode; }
    void setContentMode(UIViewContentMode mode)
    {
        m_mode = mode;
        update();
    }
    // Where the picture is drawn within the bounds.
    CGRect imageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const UIImage &shown() const;
    UIImage m_image, m_highlightedImage;
    bool m_highlighted = false;
    UIViewContentMode m_mode = UIViewContentMode::ScaleToFill;
};

} // namespace tw
