#pragma once
// One row of the reader's header block: its content, with a one-point line
// along its bottom edge.
#include "platform/ui/View.h"

namespace tw {

class PartsContainerView : public View {
    Q_OBJECT
public:
    explicit PartsContainerView(CGRect frame = CGRectZero);

    QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor &color)
    {
        m_separatorColor = color;
        update();
    }
    float separatorWidth() const { return m_separatorWidth; }
    void setSeparatorWidth(float width)
    {
        m_separatorWidth = width;
        update();
    }

    void drawRect(CGContext &ctx, CGRect rect) override;

private:
    QColor m_separatorColor = Qt::darkGray;
    float m_separatorWidth = 1.0f;
};

} // namespace tw
