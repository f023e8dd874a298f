#pragma once
// The model list of a printer language: a checkmark on the chosen model.
// Whenever the list goes away (the back button too) it posts
// TidewrenModelSelect with the chosen model name.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QStringList>

namespace tw {

class ModelSelectViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    ModelSelectViewController();

    QStringList models() const { return m_models; }
    void setModels(const QStringList &models) { m_models = models; }
    int select() const { return m_select; }
    void setSelect(int row) { m_select = row; }
    TableView *tableView();

    int numberOfRowsInSection(TableView *, int) override { return int(m_models.size()); }
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;

protected:
    void loadView() override;
    void viewWillDisappear(bool animated) override;

private:
    QStringList m_models;
    int m_select = 0;
    TableView *m_table = nullptr;
};

} // namespace tw
