// What the browser makes of a typed address: the scheme is read at the
// start of the text only, and text that makes no address gives none.
#include "web/WebAddress.h"

#include <gtest/gtest.h>

using namespace tw;

TEST(WebAddress, TypedTextBecomesTheAddressAPersonMeant)
{
    const struct {
        const char *typed, *expected;
    } cases[] = {
        // no scheme: http:// in front, a blank escaped
        {"127.0.0.1:8080/a b.html", "http://127.0.0.1:8080/a%20b.html"},
        {"  example.org  ", "http://example.org"},
        // the scheme in capitals is used as it is (the URL writes it small)
        {"HTTP://Example.org/x", "http://example.org/x"},
        // "http:/" and "http:" directly before the host
        {"http:/example.org/p", "http://example.org/p"},
        {"http:example.org/p", "http://example.org/p"},
        {"HTTP:example.org", "http://example.org"},
        // any other scheme with "://" stays
        {"https://example.org/", "https://example.org/"},
        {"ftp://example.org/f.txt", "ftp://example.org/f.txt"},
        // a scheme later in the text is part of the address, not its scheme
        {"example.org/?u=http://x", "http://example.org/?u=http://x"},
        {"site/search?q=http:foo", "http://site/search?q=http:foo"},
        {"example.org/https://a", "http://example.org/https://a"},
        // characters a URL cannot hold are escaped as UTF-8
        {"http://example.org/\xc3\xa4 \xe2\x82\xac", "http://example.org/%C3%A4%20%E2%82%AC"},
        // nothing that makes an address
        {"", ""},
        {"   ", ""},
        {"http://", ""},
        {"https://exa mple.org/", ""},
        {"http://[::1", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(urlFromTypedAddress(QString::fromUtf8(c.typed)).toString(QUrl::FullyEncoded), QString::fromUtf8(c.expected));
    }
}

TEST(WebAddress, ReadableAddressShowsEscapedCharacters)
{
    EXPECT_EQ(readableAddress(QStringLiteral("http://example.org/%C3%A4%20b")),
              QString::fromUtf8("http://example.org/\xc3\xa4 b"));
}
