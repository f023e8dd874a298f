#pragma once
// What the command line asks of Tidewren, read before anything needs a
// display. Options are options: a word beginning with "-" (until a lone
// "--") is one of ours, one of Qt's own (-platform NAME, -style NAME, ...,
// which the application itself reads) or refused; it is never a file or a
// URL to open. Every other word is one, in order.
#include "platform/core/Device.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tw {

struct CommandLine {
    enum class Action {
        Run,
        Help, // print help() and end
        Version, // print version() and end
        Refuse, // print error and usage(), end with kRefusedExitCode
    };
    static constexpr int kRefusedExitCode = 2;

    Action action = Action::Run;
    QString error;
    std::optional<UIUserInterfaceIdiom> idiom;
    bool softwareRendering = false;
    QStringList operands; // the URLs and files, as written

    static CommandLine parse(const QStringList &arguments);
    static QString usage();
    static QString help();
    static QString version(const QString &number);
};

} // namespace tw
