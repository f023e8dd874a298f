#pragma once
// printjob ... --mail EML [--format 700..704] [--allow-remote]: a mail read
// from its .eml file, printed in print mode 7: its plain-text body in 10, 12
// or 14 pt (700 to 702), or its HTML body captured in an offscreen web view
// (703 one page a sheet, 704 two).
// printjob ... --mail EML --attachment N [--format 705..708]: its attachment
// N (from 1), in print mode 8: a PDF or image drawn directly, an HTML or
// text attachment captured; one page a sheet (705 with its name, 706
// without) or two (707, 708). The attachment is written under its safe name
// into the run's private tmp folder.
//   --allow-remote   the HTML may load remote images (blocked by default)
#include "render/DrawContents.h"

#include <QStringList>
#include <QTextStream>
#include <QVariantMap>

#include <memory>

namespace tw {

class MailWebView;

struct MailJobOptions {
    int attachment = 0;    // from 1; 0 for the mail itself
    bool allowRemote = false;
    bool used() const { return attachment != 0 || allowRemote; }
};

// Takes the option at args[i] (and its value) when it is one of the above;
// ok turns false for a bad value.
bool takeMailOption(const QStringList &args, qsizetype &i, MailJobOptions &options, bool &ok);
// The first format of the mail's or the attachment's formats.
unsigned defaultMailFormat(const MailJobOptions &options);
// Whether the format belongs to the mail (700 to 704) or the attachment (705 to 708) the options ask for.
bool mailFormatFits(const MailJobOptions &options, unsigned format);

class MailJobPages {
public:
    MailJobPages();
    ~MailJobPages();
    // Reads the mail and prepares what the format prints (the attachment
    // saved, the HTML captured); false with a message when there is nothing
    // to print.
    bool prepare(const QString &eml, const MailJobOptions &options, unsigned format, QTextStream &err);
    // Sets the renderer up from the job's parameters and starts its pagination.
    void configure(QVariantMap &params, unsigned format, unsigned orientation);
    DrawContents &renderer() { return m_renderer; }

private:
    bool capture(const QByteArray &data, const QString &mimeType, bool allowRemote, QTextStream &err);

    std::unique_ptr<MailWebView> m_web;
    DrawContents m_renderer;
    unsigned m_mode = 7;
};

} // namespace tw
