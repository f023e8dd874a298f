#pragma once
// A view larger than its frame, scrolled by offset: subviews are added to
// the content, in content coordinates. contentSize sets the scrollable
// area; the delegate hears of every scroll.
#include "platform/ui/View.h"

class QScrollArea;

namespace tw {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView *) {}
};

class ScrollView : public View {
    Q_OBJECT
public:
    explicit ScrollView(CGRect frame = CGRectZero);

    void addSubview(View *view) override;
    View *contentView() const { return m_content; }
    CGSize contentSize() const { return m_contentSize; }
    void setContentSize(CGSize size);
    CGPoint contentOffset() const;
    void setContentOffset(CGPoint offset, bool animated = false);
    void scrollRectToVisible(CGRect rect, bool animated = false);
    bool showsVerticalScrollIndicator() const { return m_showsVertical; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool shows);
    bool isScrollEnabled() const { return m_scrollEnabled; }
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool paging) { m_paging = paging; }
    void flashScrollIndicators() {}
    // A drag is in progress (mouse held on the content).
    bool isTracking() const { return false; }
    bool isDragging() const { return false; }
    bool isDecelerating() const { return false; }
    ScrollViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(ScrollViewDelegate *delegate) { m_delegate = delegate; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    virtual void didScroll();

private:
    QScrollArea *m_area;
    View *m_content;
    CGSize m_contentSize = CGSizeZero;
    bool m_showsVertical = true, m_showsHorizontal = true, m_scrollEnabled = true, m_paging = false;
    ScrollViewDelegate *m_delegate = nullptr;
};

} // namespace tw
