/*
 * Holds the numbers of a page selection and serves as both data source and delegate of the wheels
 * that change them. The caller sets the page count, range and copies before the view is loaded,
 * because loadView is what puts them on the wheels and in the fields. Afterwards the getters give
 * the current choice.
 */
#pragma once
// Copies (1-100) and the range of pages to print, picked on three wheels;
// the end page never falls below the start page. Done posts
// TidewrenPageSelectDone (sender: this screen) and closes it.
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace tw {

class PageSelectViewController : public ViewController, public PickerViewDataSource, public PickerViewDelegate {
    Q_OBJECT
public:
    PageSelectViewController();

    int startPage() const { return m_startPage; }
    // The setters store the value as it is, without a range check or a redraw.
    void setStartPage(int page) { m_startPage = page; }
    int endPage() const { return m_endPage; }
    void setEndPage(int page) { m_endPage = page; }
    int pageNumber() const { return m_pageNumber; }
    // The number of pages in the document, which bounds the start and end wheels.
    void setPageNumber(int pages) { m_pageNumber = pages; }
    int copies() const { return m_copies; }
    void setCopies(int copies) { m_copies = copies; }

    TextField *startField() const { return m_startField; }
    TextField *endField() const { return m_endField; }
    TextField *copiesField() const { return m_copiesField; }
    PickerView *picker() const { return m_picker; }

    void doneAction();
    // Raises an end page below the start page and turns the end wheel to match.
    void resetPosition();

    int numberOfComponentsInPickerView(PickerView *) override { return 3; }
    int numberOfRowsInComponent(PickerView *, int component) override;
    float widthForComponent(PickerView *, int) override { return 90; }
    QString titleForRow(PickerView *, int row, int component) override;
    void didSelectRow(PickerView *, int row, int component) override;

protected:
    void loadView() override;

private:
    void resetPositionSoon();
    void showNumbers();

    // Page numbers and copies count from 1, while wheel rows count from 0.
    int m_startPage = 1, m_endPage = 1, m_pageNumber = 1, m_copies = 1;
    // The fields and the picker are null until loadView has run.
    TextField *m_startField = nullptr;
    TextField *m_endField = nullptr;
    TextField *m_copiesField = nullptr;
    PickerView *m_picker = nullptr;
};

} // namespace tw
