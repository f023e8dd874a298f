// URLs and files handed to the application (the command line, the desktop's
// scheme handler, a second launch): normalised, and whatever the result is
// opened as stays an http or https address or a local file.
#include "FuzzSupport.h"
#include "shell/CommandLine.h"
#include "shell/LaunchURL.h"
#include "shell/SingleInstance.h"

#include <QStringList>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(tw::fuzz::bytes(data, size));
    const tw::LaunchTarget target = tw::launchTargetForURL(text);
    const QUrl url(target.url, QUrl::TolerantMode);
    if (target.kind == tw::LaunchTarget::Kind::Web)
        tw::fuzz::check(url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
                        url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0);
    if (target.kind == tw::LaunchTarget::Kind::File)
        tw::fuzz::check(url.isLocalFile());
    (void)tw::isLaunchImage(target.url);
    (void)tw::launchTitle(target.url);
    (void)tw::classifyClipboard(size % 2, text);
    (void)tw::escapedClipboardAddress(text);
    // No option becomes a URL: an operand that begins with "-" came after "--".
    const QStringList words = text.split(QChar(0));
    const tw::CommandLine line = tw::CommandLine::parse(words);
    for (const QString &operand : line.operands)
        tw::fuzz::check(!operand.startsWith(u'-') || operand == QLatin1String("-") || words.contains(QLatin1String("--")));
    const QStringList urls = tw::SingleInstance::urlsFromArguments(line.operands, QStringLiteral("/"));
    tw::fuzz::check(urls.size() <= tw::SingleInstance::kMaxURLs);
    return 0;
}
