#pragma once
// The options of the jobs that a web view captures, which printjob hands to
// printjob-capture (see CaptureMain.cpp): read here, where printjob checks a
// whole command line without loading the web engine.
//
// printjob ... --web URL | --document FILE [--format 600..611]: a web page
// loaded into an offscreen web view and captured screenful by screenful, or
// a document (PDF or image) read from its file, printed in print mode 6.
//   --title T          the title line
//   --zoom 0..3        the capture zoom level (default: the "Web High
//                      Resolution" setting)
//   --viewport WxH     the screen the page is seen through, in CSS pixels
//                      (default 768x1024)
//   --load-timeout S   how long the page may take to load (default 30)
//   --password-file F  the document's password, the file's first line
//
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
#include <QSize>
#include <QString>
#include <QStringList>

namespace tw {

struct WebJobOptions {
    QString title;
    int zoom = -1;
    QSize viewport{768, 1024};
    int loadTimeoutS = 30;
    QString passwordFile;
};

struct MailJobOptions {
    int attachment = 0; // from 1; 0 for the mail itself
    bool allowRemote = false;
    bool used() const { return attachment != 0 || allowRemote; }
};

// Each takes the option at args[i] (and its value) when it is one of its
// own; ok turns false for a bad value.
bool takeWebOption(const QStringList &args, qsizetype &i, WebJobOptions &options, bool &ok);
bool takeMailOption(const QStringList &args, qsizetype &i, MailJobOptions &options, bool &ok);
// The first format of the mail's or the attachment's formats.
unsigned defaultMailFormat(const MailJobOptions &options);
// Whether the format belongs to the mail (700 to 704) or the attachment (705 to 708) the options ask for.
bool mailFormatFits(const MailJobOptions &options, unsigned format);

} // namespace tw
