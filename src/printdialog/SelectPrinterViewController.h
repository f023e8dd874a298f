#pragma once
// The print dialog's printer list: the saved printers, the chosen one
// checked; a row makes its printer the chosen one, Done closes the list.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QVariantList>

#include <functional>

namespace tw {

class SelectPrinterViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    SelectPrinterViewController(QVariantList printers, QString chosen, std::function<void(const QString &)> done);

    const QString &chosen() const { return m_chosen; }
    TableView *tableView() const { return m_table; }

    int numberOfRowsInSection(TableView *, int) override { return int(m_printers.size()); }
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;

protected:
    void loadView() override;

private:
    QVariantList m_printers;
    QString m_chosen;
    std::function<void(const QString &)> m_done;
    TableView *m_table = nullptr;
};

} // namespace tw
