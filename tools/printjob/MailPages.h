#pragma once
// printjob-capture's mails and attachments (the options: CaptureOptions.h).
#include "CaptureOptions.h"
#include "PrintJob.h"

#include "render/DrawContents.h"

#include <QStringList>
#include <QTextStream>
#include <QVariantMap>

#include <memory>

namespace tw {

class MailWebView;

// A mail or one of its attachments.
class MailJobPages : public CapturedPages {
public:
    explicit MailJobPages(const CaptureRequest &request);
    ~MailJobPages() override;
    // Reads the mail and prepares what the format prints (the attachment
    // saved, the HTML captured).
    bool prepare(QTextStream &err) override;
    void configure(const QVariantMap &params) override;
    DrawContents &renderer() override { return m_renderer; }

private:
    CaptureRequest m_request;
    bool capture(const QByteArray &data, const QString &mimeType, bool allowRemote, QTextStream &err);

    std::unique_ptr<MailWebView> m_web;
    DrawContents m_renderer;
};

} // namespace tw
