// mailfetch: reads mail over IMAP from the command line, for tests and for
// trying a server by hand. The password is read from standard input.
//
//   mailfetch --host H [--port P] [--tls|--starttls] [--cafile F] [--timeout MS] --user U --password-stdin
//             (--list | --show BOX UID [--html] | --save BOX UID PART FILE)
//
// --timeout: the silence limit of a reply (10000 ms unless given).
//
// Exit codes: 0 done, 1 connection or other failure, 2 usage, 3 login
// refused, 4 TLS refused, 5 mailbox, message or part not found.
#include "mail/IMAPEngine.h"
#include "mail/IMAPUtils.h"

#include <QCoreApplication>
#include <QSslCertificate>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

using namespace tw;

namespace {

enum Exit { Done = 0, Failed = 1, Usage = 2, LoginRefused = 3, TLSRefused = 4, NotFound = 5 };

// Call this straight after the failed engine call, because both the message and the exit code come
// from the engine's record of its last failure. Kinds without a code of their own end as 1.
int exitFor(const IMAPEngine &e)
{
    std::cerr << "mailfetch: " << e.lastError().toStdString() << "\n";
    switch (e.lastFailure()) {
    case IMAPEngine::Failure::Login:
        return LoginRefused;
    case IMAPEngine::Failure::TLS:
        return TLSRefused;
    case IMAPEngine::Failure::NotFound:
        return NotFound;
    default:
        return Failed;
    }
}

int usage()
{
    std::cerr << "usage: mailfetch --host H [--port P] [--tls|--starttls] [--cafile F] [--timeout MS] --user U\n"
                 "                 --password-stdin\n"
                 "                 (--list | --show BOX UID [--html] | --save BOX UID PART FILE)\n";
    return Usage;
}

// Turns a mailbox's wire name (modified UTF-7) into readable text, so "Entw&APw-rfe" becomes
// "Entwürfe". The listing and the search for BOX both go through here, so a name printed by --list
// can be given back to --show or --save as it stands.
QString decodedPath(const IMAPMailbox &m) { return IMAPUtils::decodeModifiedUTF7(m.internalName()); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString host, user, cafile, action;
    QStringList operands;
    // Zero means not given: the engine then keeps its own port and timeout. A value that is no
    // number also ends up as 0 through toInt().
    int port = 0, timeout = 0;
    bool tls = true, passwordStdin = false, html = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the next argument and moves i past it, so that the loop does not read the value as
        // an option. At the end of the line it gives a null string, which for --host or --user
        // leads to the usage text below.
        auto value = [&]() { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == u"--host"_qs)
            host = value();
        else if (a == u"--port"_qs)
            port = value().toInt();
        else if (a == u"--tls"_qs)
            tls = true;
        else if (a == u"--starttls"_qs)
            tls = false;
        else if (a == u"--cafile"_qs)
            cafile = value();
        else if (a == u"--timeout"_qs)
            timeout = value().toInt();
        else if (a == u"--user"_qs)
            user = value();
        else if (a == u"--password-stdin"_qs)
            passwordStdin = true;
        else if (a == u"--html"_qs)
            html = true;
        else if (a == u"--list"_qs || a == u"--show"_qs || a == u"--save"_qs)
            action = a;
        else
            operands << a;
    }
    // Operands keep their order wherever the options stand between them: BOX UID for --show, BOX
    // UID PART FILE for --save. An unknown option is counted as an operand too, so "--list --foo"
    // has one where none is allowed and gets the usage text. This exact count is what makes the
    // operands[] accesses below valid.
    const qsizetype needed = action == u"--list"_qs ? 0 : action == u"--show"_qs ? 2 : 4;
    if (host.isEmpty() || user.isEmpty() || !passwordStdin || action.isEmpty() || operands.size() != needed)
        return usage();
    // Read only once the command line has passed, so a usage mistake does not wait for input. Only
    // the first line counts, without its newline.
    std::string line;
    std::getline(std::cin, line);
    const QString password = QString::fromStdString(line);

    IMAPEngine engine(host, tls);
    if (port > 0)
        engine.setPort(port);
    if (timeout > 0)
        engine.setTimeout(timeout);
    // The certificates have to be in the engine before the login below. A file that yields none
    // stops the run here, before any login is tried.
    if (!cafile.isEmpty()) {
        const auto cas = QSslCertificate::fromPath(cafile);
        if (cas.isEmpty()) {
            std::cerr << "mailfetch: no certificate in " << cafile.toStdString() << "\n";
            return Usage;
        }
        engine.addCaCertificates(cas);
    }
    if (!engine.loginWithUserID(user, password))
        return exitFor(engine);
    const auto boxes = engine.obtainMailboxList();
    if (!boxes)
        return exitFor(engine);
    QTextStream out(stdout);
    if (action == u"--list"_qs) {
        for (const IMAPMailbox &m : *boxes)
            out << decodedPath(m) << "\n";
        engine.logout();
        return Done;
    }
    // Points into *boxes, so the list must outlive every use of box.
    const IMAPMailbox *box = nullptr;
    for (const IMAPMailbox &m : *boxes)
        if (decodedPath(m) == operands[0])
            box = &m;
    bool ok = false;
    const int uid = operands[1].toInt(&ok);
    // The order of the tests matters: box is dereferenced only after it is known not to be null,
    // and no mailbox is selected for a UID that is not a number.
    if (!box || !ok || !engine.selectMailbox(*box)) {
        std::cerr << "mailfetch: no mailbox or UID " << operands.join(u' ').toStdString() << "\n";
        return NotFound;
    }
    const auto structure = engine.fetchMessageStructure(uid);
    if (!structure)
        return exitFor(engine);
    if (action == u"--show"_qs) {
        const QVariantMap &part = html ? structure->HTMLTextDict() : structure->plainTextDict();
        // A message without the wanted body gives an empty text and nothing is printed; a null
        // text is what marks a failed fetch.
        const QString text = part.isEmpty() ? QString(u""_qs) : engine.fetchMessageTextAtIndex(uid, part);
        if (text.isNull())
            return exitFor(engine);
        out << text;
        out.flush();
        engine.logout();
        return Done;
    }
    // PART is compared as text with each attachment's part specifier, but the fetch wants the
    // position in the list, hence the index loop. The first match decides the exit code.
    for (qsizetype i = 0; i < structure->attachmentsList().size(); ++i)
        if (structure->attachmentsList()[i].value(IMAPStructurePartSpecifierKey).toString() == operands[2]) {
            if (!engine.fetchAttachmentAtIndex(int(i), *structure, operands[3]))
                return exitFor(engine);
            engine.logout();
            return Done;
        }
    std::cerr << "mailfetch: the message has no attachment part " << operands[2].toStdString() << "\n";
    return NotFound;
}
