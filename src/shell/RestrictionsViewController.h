#pragma once
// The restrictions screen: the row that turns the passcode lock on or off,
// and the five switches that say which sources stay allowed while it is on
// (greyed and fixed while it is off). Each switch writes its key at once.
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <map>

namespace tw {

class RestrictionsViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit RestrictionsViewController(UserDefaults &defaults = UserDefaults::standard());

    TableView *tableView();
    // The switch of a restriction key ("Restriction Web", ...).
    Switch *switchFor(const QString &key) const;

    void done();

    int numberOfSectionsInTableView(TableView *) override { return 2; }
    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    QString titleForHeaderInSection(TableView *tableView, int section) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    struct Row {
        QString key, title, image;
    };
    QList<Row> rows() const;

    UserDefaults &m_defaults;
    TableView *m_table = nullptr;
    std::map<QString, QPointer<Switch>> m_switches;
    NotificationCenter::Token m_reload;
};

} // namespace tw
