/*
 * Sorts the words of a command line in one pass from left to right into settings, operands and
 * options left for Qt. The pass ends early at a lone "--" or at the first word it has to refuse.
 * Nothing is printed or ended here: the caller acts on the action in the result, with usage(),
 * help() and version() supplying the texts.
 */
#include "shell/CommandLine.h"

namespace tw {

namespace {

// Qt's own options, which QGuiApplication and QApplication read and take
// out of the arguments: whether each takes a value.
struct QtOption {
    const char *name;
    bool takesValue;
};
// Names stand without dashes and are compared exactly, case included. An option absent from this
// table is refused by parse(), and a wrong takesValue would make parse() misread the word after
// it.
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"display", true},
    {"geometry", true},
    {"name", true},
    {"title", true},
    {"icon", true},
    {"visual", true},
    {"qmljsdebugger", true},
    {"reverse", false},
    {"widgetcount", false},
    {"testability", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
};

// The Qt option a word names ("-style", "--style" or "-style=Fusion"); null when none.
const QtOption *qtOption(const QString &word)
{
    // One or two leading dashes are dropped, then anything from the first "=" on, so
    // "--style=Fusion" is looked up as "style".
    QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
    name = name.section(u'=', 0, 0);
    for (const QtOption &option : kQtOptions)
        if (name == QLatin1StringView(option.name))
            return &option;
    return nullptr;
}

CommandLine refused(const QString &error)
{
    // Starts from a fresh result, so operands and settings read before the bad word are not passed
    // on.
    CommandLine line;
    line.action = CommandLine::Action::Refuse;
    line.error = error;
    return line;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    bool help = false, version = false;
    // Reading starts at index 0, so the list must come without the program's name, which would
    // otherwise be taken as an operand.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        if (word == QLatin1String("--")) {
            line.operands << arguments.mid(i + 1);
            break;
        }
        // A lone "-" is an operand, not an option.
        if (!word.startsWith(u'-') || word == QLatin1String("-")) {
            line.operands << word;
        } else if (word == QLatin1String("--help")) {
            help = true;
        } else if (word == QLatin1String("--version")) {
            version = true;
        } else if (word == QLatin1String("--software-rendering")) {
            line.softwareRendering = true;
        } else if (word == QLatin1String("--idiom") || word.startsWith(QLatin1String("--idiom="))) {
            const bool joined = word.contains(u'=');
            // The joined form keeps everything after the first "=". In the separate form value()
            // gives an empty string when "--idiom" is the last word, instead of reading past the
            // end.
            const QString name = joined ? word.section(u'=', 1) : arguments.value(++i);
            line.idiom = Device::idiomFromName(name);
            if (!line.idiom)
                return refused(QStringLiteral("--idiom takes phone or pad, not \"%1\"").arg(name));
        } else if (const QtOption *qt = qtOption(word)) {
            // In "-platform offscreen" the increment steps over "offscreen", which would otherwise
            // become an operand. With "=" the value is in the same word and nothing is skipped.
            if (qt->takesValue && !word.contains(u'=') && ++i >= arguments.size())
                return refused(QStringLiteral("%1 takes a value").arg(word));
        } else {
            return refused(QStringLiteral("unknown option \"%1\"").arg(word));
        }
    }
    // Decided after the whole pass, so "--help" followed by an unknown option is still refused.
    // Help wins over version when both are given.
    line.action = help ? Action::Help : version ? Action::Version : Action::Run;
    return line;
}

QString CommandLine::usage()
{
    return QStringLiteral("usage: tidewren [--idiom phone|pad] [--software-rendering] [URL|FILE...]\n"
                          "       tidewren --help | --version\n");
}

QString CommandLine::help()
{
    return usage() +
        QStringLiteral("\n"
                       "Opens the home menu, and the web addresses, pictures, PDF and vCard files given.\n"
                       "When Tidewren already runs for the same application home, they go to it.\n"
                       "\n"
                       "  --idiom phone|pad      the presentation: pad (the default) or phone\n"
                       "  --software-rendering   draw web pages in software on any display\n"
                       "  --help                 print this help and end\n"
                       "  --version              print the version and end\n"
                       "  --                     what follows is a URL or a file, even if it begins with \"-\"\n"
                       "\n"
                       "Qt's own options (-platform NAME, -style NAME, ...) are read as Qt reads them.\n");
}

QString CommandLine::version(const QString &number) { return QStringLiteral("Tidewren %1\n").arg(number); }

} // namespace tw
