#include "platform/ui/ScrollView.h"

#include <QScrollArea>
#include <QScrollBar>

namespace tw {

ScrollView::ScrollView(CGRect frame) : View(frame), m_area(new QScrollArea(this)), m_content(new View(CGRectZero))
{
    m_area->setFrameShape(QFrame::NoFrame);
    // The views it holds take the keyboard focus, not the area.
    m_area->setFocusPolicy(Qt::NoFocus);
    m_area->setWidgetResizable(false);
    m_area->setWidget(m_content);
    m_area->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_area->setGeometry(rect());
    for (QScrollBar *bar : {m_area->horizontalScrollBar(), m_area->verticalScrollBar()})
        QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { didScroll(); });
    setContentSize(frame.size);
}

void ScrollView::addSubview(View *view) { m_content->addSubview(view); }

void ScrollView::setContentSize(CGSize size)
{
    m_contentSize = size;
    // The content is at least the visible area, so that its views show. It
    // stays where the scroll bars hold it: the scroll area moves it only when
    // they move, or when its size changes.
    const CGPoint offset = contentOffset();
    m_content->setFrame(
        CGRectMake(-offset.x, -offset.y, std::max(size.width, bounds().size.width), std::max(size.height, bounds().size.height)));
    setShowsHorizontalScrollIndicator(m_showsHorizontal);
}

CGPoint ScrollView::contentOffset() const
{
    return {float(m_area->horizontalScrollBar()->value()), float(m_area->verticalScrollBar()->value())};
}

void ScrollView::setContentOffset(CGPoint offset, bool)
{
    m_area->horizontalScrollBar()->setValue(int(offset.x));
    m_area->verticalScrollBar()->setValue(int(offset.y));
}

void ScrollView::scrollRectToVisible(CGRect rect, bool)
{
    m_area->ensureVisible(int(rect.origin.x + rect.size.width / 2), int(rect.origin.y + rect.size.height / 2),
                          int(rect.size.width / 2), int(rect.size.height / 2));
}

void ScrollView::setShowsHorizontalScrollIndicator(bool shows)
{
    m_showsHorizontal = shows;
    // Content no wider than the view scrolls up and down only, also where
    // the vertical bar takes its edge.
    const bool wider = m_contentSize.width > bounds().size.width;
    m_area->setHorizontalScrollBarPolicy(shows && m_scrollEnabled && wider ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ScrollView::resizeEvent(QResizeEvent *event)
{
    View::resizeEvent(event);
    m_area->setGeometry(rect());
    setContentSize(m_contentSize);
}

void ScrollView::didScroll()
{
    if (m_delegate)
        m_delegate->scrollViewDidScroll(this);
}

} // namespace tw
