#pragma once
// The list from which the user picks the encoding in which the reader writes
// and shows a message's HTML text: six rows, none marked. A pick posts
// "MailBodyStructure_Encoding_Notication" (the chooser as sender; user info
// "KEY_ESVC_DICTIONARY" → {"KEY_ENCODING": the encoding's number}) and
// closes the chooser; Cancel closes it and posts nothing. The choice is not
// stored: each reader starts without one.
#include "mail/TextEncoding.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QString>

namespace tw {

class EncodingSelectViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    EncodingSelectViewController();

    // The rows in order: the text shown (not translated) and the encoding.
    struct Row {
        QString text;
        StringEncoding encoding;
    };
    static const QList<Row> &rows();

    TableView *tableView();
    void cancelButtonAction();
    void showMailBodyView_Encoding(const QVariantMap &userInfo);

    int numberOfRowsInSection(TableView *, int) override { return int(rows().size()); }
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    QString titleForHeaderInSection(TableView *, int) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    TableView *m_table = nullptr;
};

} // namespace tw
