#pragma once
// What the print dialog prints: the print mode and the content its source
// handed over. Each content setter of the dialog fills one field; the
// renderer takes them all under the same names when the dialog shows its
// preview or prints, and the job's parameters read the mode and the address.
#include "render/DrawContents.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace tw {

struct PrintContent {
    unsigned mode = 0;
    // Photos, calendars and cards: keys of the temporary image store.
    QStringList images;
    std::shared_ptr<TmpFileManager> tmpFile;
    // Contacts: address-book record identifiers.
    QVariantList contacts;
    // Memo.
    QString memo, memoTitle;
    // Calendar.
    unsigned year = 0, month = 0, since = 0;
    bool fromMonday = false, saturdayIsBlue = false;
    // Web page or document: its address (setUrl), the web view to capture,
    // whether the address names a local file, and a PDF's opening password.
    QString url, titleString, password;
    QPointer<QObject> webView;
    bool tmpFileMode = false;
    // The file the content is read from, when it can go away with the screen
    // that showed it (a download): only pointed at; a job holds it.
    std::weak_ptr<void> file;
    // Mail.
    MailHeaderPtr header;
    QString htmlText, plainText, attachmentName;
    bool isHTMLText = false;

    // A new document also forgets the password of the one before.
    void setUrl(const QString &v);
    // Hands every field to the renderer.
    void applyTo(DrawContents &draw) const;
};

} // namespace tw
