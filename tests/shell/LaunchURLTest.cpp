// Launch URLs become web addresses, the clipboard or local files; other
// schemes are refused. The clipboard's content picks the screen.
#include "shell/LaunchURL.h"

#include <gtest/gtest.h>

using namespace tw;
using Kind = LaunchTarget::Kind;

TEST(LaunchURL, NormalisesTheProductSchemesAndRefusesOthers)
{
    // For a refused address the rewritten form is expected, so "okarun:javascript:alert(1)" comes
    // back as "http:javascript:alert(1)". Kind::None goes with an empty address.
    const struct {
        const char *in;
        Kind kind;
        const char *out;
    } cases[] = {
        {"okarun://host/a.html", Kind::Web, "http://host/a.html"},
        {"okaruns://host", Kind::Web, "https://host"},
        {"OKARUN://HTTP//host", Kind::Web, "HTTP://host"},
        {"okarun://http//host", Kind::Web, "http://host"},
        {"okaruns://https//host", Kind::Web, "https://host"},
        {"okarun://http://host", Kind::Web, "http://host"},
        {"okarun://https://host", Kind::Web, "https://host"},
        {"okarun://ab", Kind::Web, "http://ab"},
        {"okarun://127.0.0.1:8080/a.html", Kind::Web, "http://127.0.0.1:8080/a.html"},
        {"okarun:clipboard", Kind::Clipboard, "clipboard"},
        {"okarun://clipboard", Kind::Clipboard, "clipboard"},
        {"other://clipboard", Kind::Clipboard, "clipboard"},
        {"file:///Pictures/a.JPG", Kind::File, "file:///Pictures/a.JPG"},
        {"https://example.org/x.pdf", Kind::Web, "https://example.org/x.pdf"},
        // Schemes that do not end as a web address or a local file.
        {"ftp://host/a", Kind::Refused, "ftp://host/a"},
        {"javascript:alert(1)", Kind::Refused, "javascript:alert(1)"},
        {"okarun:javascript:alert(1)", Kind::Refused, "http:javascript:alert(1)"},
        {"okarun:", Kind::None, ""},
        {"okaruns:", Kind::None, ""},
        {"no-colon", Kind::None, ""},
    };
    for (const auto &c : cases) {
        const LaunchTarget t = launchTargetForURL(QString::fromUtf8(c.in));
        EXPECT_EQ(t.kind, c.kind) << c.in;
        EXPECT_EQ(t.url, QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(LaunchURL, ExtensionComesFromThePathAndTitleIsUnescaped)
{
    // The query is left out, or this would give "png"; the result is in lower case.
    EXPECT_EQ(launchExtension(QStringLiteral("http://h/a.JPG?x=1.png")), QStringLiteral("jpg"));
    EXPECT_TRUE(isLaunchImage(QStringLiteral("file:///tmp/Holiday%20photo.JPG")));
    EXPECT_TRUE(isLaunchImage(QStringLiteral("http://h/p.tiff")));
    EXPECT_FALSE(isLaunchImage(QStringLiteral("http://h/p.gif"))); // not one of the picker's types
    // A last path part named "jpg" has no dot and therefore no extension.
    EXPECT_FALSE(isLaunchImage(QStringLiteral("http://h/jpg")));
    EXPECT_FALSE(isLaunchImage(QStringLiteral("http://h/a.pdf")));
    EXPECT_EQ(launchTitle(QStringLiteral("file:///tmp/Holiday%20photo.JPG")), QStringLiteral("Holiday photo.JPG"));
    // The title is the last part of the path, with its escapes decoded as UTF-8: the three bytes
    // E2 9C 93 are the single character U+2713.
    EXPECT_EQ(launchTitle(QStringLiteral("http://h/dir/%E2%9C%93.pdf")), QStringLiteral("\u2713.pdf"));
}

// The order of precedence is web address, then images, then text. Text that is no address loses to
// an image, while an address beats it; the flag says whether the clipboard holds images.
TEST(LaunchURL, ClipboardContentPicksTheScreen)
{
    EXPECT_EQ(classifyClipboard(false, QStringLiteral("HTTPS://host")), ClipboardContent::Web);
    EXPECT_EQ(classifyClipboard(true, QStringLiteral("http://host")), ClipboardContent::Web);
    // The text is not trimmed: one leading space turns an address into a memo.
    EXPECT_EQ(classifyClipboard(false, QStringLiteral(" https://host")), ClipboardContent::Memo);
    EXPECT_EQ(classifyClipboard(false, QStringLiteral("a note")), ClipboardContent::Memo);
    EXPECT_EQ(classifyClipboard(true, QStringLiteral("a note")), ClipboardContent::Images);
    EXPECT_EQ(classifyClipboard(true, QString()), ClipboardContent::Images);
    EXPECT_EQ(classifyClipboard(false, QString()), ClipboardContent::Empty);
    EXPECT_EQ(escapedClipboardAddress(QStringLiteral("http://h/a b")), QStringLiteral("http://h/a%20b"));
    // An existing escape stays as it is; escaping its percent sign again would give "a%2520b",
    // another address.
    EXPECT_EQ(escapedClipboardAddress(QStringLiteral("http://h/a%20b")), QStringLiteral("http://h/a%20b"));
}
