#pragma once
// printjob --address A ...: prints image files (one a page, fitted to the
// content rectangle) or a built-in test pattern through the engine, shows
// the page and band progress while the job runs, and answers the job's
// result code as the exit status.
#include "CaptureOptions.h"

#include "platform/graphics/Geometry.h"

#include <QStringList>
#include <QTextStream>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tw {

class DrawContents;

// Whether the arguments ask for a print job.
bool isPrintJob(const QStringList &arguments);
// Whether the arguments make a well-formed job (files are not read yet);
// when not, the usage goes to err.
bool checkPrintJobArguments(const QStringList &arguments, QTextStream &err);
// Whether the arguments ask for a content that a web view captures (web
// pages, documents, mails), which printjob-capture prints.
bool needsCapture(const QStringList &arguments);

// What the command line asks a web view to capture.
struct CaptureRequest {
    bool mail = false; // --mail; else --web or --document
    bool document = false; // --document
    QString address; // the page's address, or the document's or mail's file
    unsigned format = 0;
    // Where a picture document or attachment is drawn (device pixels), and
    // whether it covers that area (a borderless layout) or fits in it.
    CGSize area = CGSizeZero;
    bool cover = false;
    WebJobOptions web;
    MailJobOptions mailOptions;
};

// The pages of a captured content.
class CapturedPages {
public:
    virtual ~CapturedPages() = default;
    // Reads the content and captures what needs capturing; false with a
    // message in err when there is nothing to print.
    virtual bool prepare(QTextStream &err) = 0;
    // Sets the renderer up from the job's parameters and starts its pagination.
    virtual void configure(const QVariantMap &params) = 0;
    virtual DrawContents &renderer() = 0;
};
using CapturedPagesMaker = std::function<std::unique_ptr<CapturedPages>(const CaptureRequest &)>;

// Called first in main, before any thread starts. Under an address-space
// limit (RLIMIT_AS) glibc's malloc keeps to its main heap: each thread's
// heap of its own is reserved 64 MB at a time, address space that counts
// against the limit whether used or not. Near the limit such a heap, once
// full, cannot be followed by another, and from then on every allocation of
// its thread asked the system for a new heap twice, in vain, before mapping
// the allocation alone: the job crawled, most of its calls to mmap failing.
// The main heap grows a megabyte or more at a time, asked once.
void fitAllocatorToLimits();

// Whether the memory limits the process runs under can hold what a job
// that printjob-capture runs needs at the least (the capture program, its
// web engine, the job's inputs); when not, why in err. Checked before the
// capture starts: under a tight limit it would not even load.
bool checkCaptureMemory(const QStringList &arguments, QTextStream &err);

// Answers the job's result code (0 done, -1 cancelled, -2 unreachable, -3
// communication failure, ...), or 2 for bad arguments and contents that
// cannot print. `capture` makes the pages of captured contents; without it
// such a job is refused.
int runPrintJob(const QStringList &arguments, QTextStream &out, QTextStream &err, const CapturedPagesMaker &capture = {});

} // namespace tw
