/*
 * Runs three wheels over a print job's copies, start page and end page, with the numbers repeated
 * in display-only fields. A turn of a wheel changes the member behind it and then the fields. The
 * end wheel is counted from the start page, so a new start page means reloading that wheel and, a
 * moment later, setting its position again.
 */
#include "printdialog/PageSelectViewController.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Timer.h"
#include "printdialog/FormControls.h"
#include "printdialog/PrinterSetupNotifications.h"

#include <QPointer>

namespace tw {

namespace {
enum Component { Copies = 0, StartPage = 1, EndPage = 2 };
constexpr int kMaxCopies = 100;
} // namespace

PageSelectViewController::PageSelectViewController() { setTitle(localizedString("Select Pages")); }

void PageSelectViewController::loadView()
{
    View *view = loadFormView(*this, [this] { doneAction(); });
    const char *labels[] = {"Copies", "Start page:", "End page:"};
    TextField **fields[] = {&m_copiesField, &m_startField, &m_endField};
    for (int i = 0; i < 3; ++i) {
        const float y = 23 + 39 * i;
        view->addSubview(newFormLabel(labels[i], CGRectMake(17, y, 125, 28)));
        *fields[i] = newFormField(CGRectMake(150, y, 150, 31), false);
        view->addSubview(*fields[i]);
    }
    // The fields must exist by now, as showNumbers uses them unchecked.
    showNumbers();
    m_picker = addFootPicker(view, this);
    m_picker->selectRow(m_copies - 1, Copies);
    m_picker->selectRow(m_startPage - 1, StartPage);
    // Rows of the end wheel are offsets from the start page: pages 3 to 5 select row 2.
    m_picker->selectRow(m_endPage - m_startPage, EndPage);
    resetPositionSoon();
}

int PageSelectViewController::numberOfRowsInComponent(PickerView *, int component)
{
    switch (component) {
    case Copies:
        return kMaxCopies;
    case StartPage:
        return m_pageNumber;
    default:
        // With 10 pages and start page 4 there are 7 rows, for pages 4 to 10. The lower bound
        // keeps the count from going negative when the start page lies beyond the last page.
        return std::max(0, m_pageNumber - m_startPage + 1);
    }
}

QString PageSelectViewController::titleForRow(PickerView *, int row, int component)
{
    return QString::number(component == EndPage ? m_startPage + row : row + 1);
}

void PageSelectViewController::didSelectRow(PickerView *, int row, int component)
{
    if (component == Copies) {
        m_copies = row + 1;
    } else if (component == StartPage) {
        m_startPage = row + 1;
        // The wheel's row count and titles depend on m_startPage, so it is reloaded only after
        // that has changed.
        m_picker->reloadComponent(EndPage);
        resetPositionSoon();
    } else {
        m_endPage = m_startPage + row;
    }
    showNumbers();
}

// Puts the repositioning off until the current call has returned, so that it does not run in the
// middle of a wheel's own callback or of loadView. The screen may be gone by then, hence the
// guard.
void PageSelectViewController::resetPositionSoon()
{
    const QPointer<QObject> alive(this);
    performAfterDelay(0, [this, alive] {
        if (alive)
            resetPosition();
    });
}

void PageSelectViewController::resetPosition()
{
    // Raising the start page from 2 to 5 with end page 3 makes the end page 5, at row 0. An end
    // page of 8 would stay and move to row 3.
    if (m_endPage < m_startPage) {
        m_endPage = m_startPage;
        showNumbers();
    }
    if (m_picker)
        m_picker->selectRow(m_endPage - m_startPage, EndPage, true);
}

void PageSelectViewController::showNumbers()
{
    m_copiesField->setText(QString::number(m_copies));
    m_startField->setText(QString::number(m_startPage));
    m_endField->setText(QString::number(m_endPage));
}

void PageSelectViewController::doneAction()
{
    // Posted before the screen is dismissed, with the screen as sender, so that observers can read
    // the chosen numbers from it.
    NotificationCenter::defaultCenter().post(TidewrenPageSelectDone, this);
    dismissViewControllerAnimated(true);
}

} // namespace tw
