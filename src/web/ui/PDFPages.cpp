#include "web/ui/PDFPages.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/View.h"

namespace tw {

namespace {

constexpr double kPageFadeSeconds = 0.5;

} // namespace

PDFPages::PDFPages()
    : m_backButton(
          std::make_shared<BarButtonItem>(QStringLiteral("\u25C0"), UIBarButtonItemStyle::Plain, [this] { doBackword(); })),
      m_forwardButton(
          std::make_shared<BarButtonItem>(QStringLiteral("\u25B6"), UIBarButtonItemStyle::Plain, [this] { doForward(); }))
{
    adjustArrows();
}

// A toolbar may hold the items a while longer: their taps then do nothing.
PDFPages::~PDFPages()
{
    m_backButton->setAction(nullptr);
    m_forwardButton->setAction(nullptr);
    dropPage();
}

void PDFPages::open(std::unique_ptr<PDFDocument> document, View *parent, CGRect frame)
{
    close();
    m_document = std::move(document);
    m_parent = parent;
    m_frame = frame;
    showPage(1);
    adjustArrows();
}

void PDFPages::close()
{
    dropPage();
    adjustArrows();
}

void PDFPages::dropPage()
{
    if (m_pageView)
        delete m_pageView.data();
    m_pageView = nullptr;
    m_document.reset();
    m_page = 0;
}

bool PDFPages::hasNext() const { return isOpen() && m_page < m_document->numberOfPages(); }

// A tap on back: the page before, or where else back goes.
void PDFPages::doBackword()
{
    if (hasPrevious()) {
        showPage(m_page - 1);
        adjustArrows();
    } else if (m_elsewhere.canGoBack && m_elsewhere.canGoBack()) {
        m_elsewhere.goBack();
    }
}

void PDFPages::doForward()
{
    if (hasNext()) {
        showPage(m_page + 1);
        adjustArrows();
    } else if (m_elsewhere.canGoForward && m_elsewhere.canGoForward()) {
        m_elsewhere.goForward();
    }
}

void PDFPages::adjustArrows()
{
    m_backButton->setEnabled(hasPrevious() || (m_elsewhere.canGoBack && m_elsewhere.canGoBack()));
    m_forwardButton->setEnabled(hasNext() || (m_elsewhere.canGoForward && m_elsewhere.canGoForward()));
}

// The next page takes the place of the one on show (which the parent's
// resizing may have moved), with a fade.
void PDFPages::showPage(int page)
{
    if (!m_parent)
        return;
    auto *next = new TWPDFView(m_pageView ? m_pageView->frame() : m_frame, m_document.get(), page);
    m_page = page;
    if (m_pageView) {
        View::transitionWithView(m_parent, kPageFadeSeconds, UIViewAnimationOptionTransitionCrossDissolve, nullptr, nullptr);
        delete m_pageView.data();
    }
    setMeantToCover(next);
    m_parent->addSubview(next);
    m_pageView = next;
}

} // namespace tw
