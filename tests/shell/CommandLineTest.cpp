// The command line read: our options, Qt's own left to Qt, everything else
// beginning with "-" refused, and the operands (URLs and files) in order.
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

using namespace tw;
using Action = CommandLine::Action;

TEST(CommandLine, ReadsOptionsAndOperands)
{
    struct Case {
        // idiom stays empty when the option is absent, which keeps "not given" apart from either
        // value.
        QStringList args;
        Action action;
        QStringList operands;
        std::optional<UIUserInterfaceIdiom> idiom;
        bool software;
    };
    // In the fourth row -platform consumes "offscreen", --style carries its value after "=", and
    // -reverse takes none, so "x.jpg" remains an operand. After the first "--" each word is an
    // operand, even a second "--". A lone "-" is one too.
    const Case cases[] = {
        {{}, Action::Run, {}, {}, false},
        {{"--idiom", "phone", "a.pdf", "okarun://host/x"},
         Action::Run,
         {"a.pdf", "okarun://host/x"},
         UIUserInterfaceIdiom::Phone,
         false},
        {{"--idiom=pad", "--software-rendering"}, Action::Run, {}, UIUserInterfaceIdiom::Pad, true},
        {{"-platform", "offscreen", "--style=Fusion", "-reverse", "x.jpg"}, Action::Run, {"x.jpg"}, {}, false},
        {{"a.vcf", "--", "--help", "-x", "--"}, Action::Run, {"a.vcf", "--help", "-x", "--"}, {}, false},
        {{"-"}, Action::Run, {"-"}, {}, false},
        {{"x.pdf", "--version"}, Action::Version, {"x.pdf"}, {}, false},
        {{"--version", "--help"}, Action::Help, {}, {}, false},
    };
    for (const Case &c : cases) {
        const CommandLine line = CommandLine::parse(c.args);
        // Joined into the failure message, so that a failing row can be told from the others.
        const std::string args = c.args.join(u' ').toStdString();
        EXPECT_EQ(line.action, c.action) << args;
        EXPECT_EQ(line.operands, c.operands) << args;
        EXPECT_EQ(line.idiom, c.idiom) << args;
        EXPECT_EQ(line.softwareRendering, c.software) << args;
        EXPECT_TRUE(line.error.isEmpty()) << args;
    }
}

TEST(CommandLine, RefusesUnknownOptionsAndMissingValues)
{
    // A bad value refuses the line even after --help, and a missing --idiom value is reported as
    // an empty one.
    const struct {
        QStringList args;
        const char *error;
    } cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"a.pdf", "-h"}, "unknown option \"-h\""},
        {{"--help", "--idiom", "tablet"}, "--idiom takes phone or pad, not \"tablet\""},
        {{"--idiom"}, "--idiom takes phone or pad, not \"\""},
        {{"--style"}, "--style takes a value"},
    };
    for (const auto &c : cases) {
        const CommandLine line = CommandLine::parse(c.args);
        EXPECT_EQ(line.action, Action::Refuse) << c.args.join(u' ').toStdString();
        EXPECT_EQ(line.error, QString::fromUtf8(c.error));
        // Operands read before the bad option are dropped: "a.pdf -h" leaves none.
        EXPECT_TRUE(line.operands.isEmpty());
    }
    // Only the beginning is fixed, so the rest of the usage text can change freely.
    EXPECT_TRUE(CommandLine::usage().startsWith(QLatin1String("usage: tidewren ")));
}
