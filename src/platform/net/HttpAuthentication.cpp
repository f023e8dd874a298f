/*
 * Turns WWW-Authenticate values into a list of challenges, picks the one to answer and builds the
 * Authorization value for it. The three public functions are meant to be called in that order:
 * parseChallenges, chosenChallenge, then authorization with the chosen challenge. The choice is
 * also the check that the Digest code relies on, since it takes the algorithm without testing it
 * again. Nothing is kept between calls; the caller supplies the client nonce and the request's
 * method and target.
 */
#include "platform/net/HttpAuthentication.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cctype>

namespace tw {

namespace {

// The cast matters: std::isalnum is undefined for a negative char, which a byte above 127 can be.
bool isTokenChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || QByteArrayView("!#$%&'*+-.^_`|~").contains(c); }

// Reads the challenges of one field's value, character by character.
class ChallengeReader {
public:
    explicit ChallengeReader(const QByteArray &text) : m_text(text) {}

    // Commas separate both challenges and parameters, so the character after a word decides: "="
    // makes it a parameter of the last challenge, anything else a new scheme. Digest realm="a",
    // nonce="b", Basic realm="c" gives digest with two parameters, then basic with one.
    void readInto(QList<HttpChallenge> &challenges)
    {
        while (skipSeparators()) {
            const QByteArray word = token();
            if (word.isEmpty()) {
                // Without this step a stray character such as "/" would keep the loop at the same
                // place for ever.
                ++m_at; // a character that begins nothing
                continue;
            }
            skipSpaces();
            if (peek() != '=') {
                challenges.append({word.toLower(), {}});
                continue;
            }
            ++m_at;
            // For "Negotiate abc==" the word "abc" is followed by "=" and another "=", so the
            // padding is skipped and nothing is stored. A parameter with nothing after its "=" is
            // dropped in the same way.
            if (peek() == '=' || peek() == ',' || peek() == '\0') {
                while (peek() == '=') // the end of a token68, which no scheme we answer has
                    ++m_at;
                continue;
            }
            skipSpaces();
            const QByteArray text = value();
            // A parameter before any scheme is read past and dropped. A name given twice in one
            // challenge keeps its last value.
            if (!challenges.isEmpty())
                challenges.last().params.insert(word.toLower(), text);
        }
    }

private:
    // Gives '\0' at the end, so the callers can compare without a bounds check of their own.
    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    void skipSpaces()
    {
        while (peek() == ' ' || peek() == '\t')
            ++m_at;
    }
    // false at the end.
    bool skipSeparators()
    {
        while (peek() == ' ' || peek() == '\t' || peek() == ',')
            ++m_at;
        return m_at < m_text.size();
    }
    // Returns empty and does not move when the next character is not a token character.
    QByteArray token()
    {
        const qsizetype start = m_at;
        while (m_at < m_text.size() && isTokenChar(m_text[m_at]))
            ++m_at;
        return m_text.mid(start, m_at - start);
    }
    // Reads a bare token or a quoted string, without its quotes and with backslash escapes undone:
    // "a\"b" becomes a"b.
    QByteArray value()
    {
        if (peek() != '"')
            return token();
        QByteArray text;
        for (++m_at; m_at < m_text.size() && m_text[m_at] != '"'; ++m_at) {
            if (m_text[m_at] == '\\' && m_at + 1 < m_text.size())
                ++m_at;
            text += m_text[m_at];
        }
        // If the closing quote is missing, this leaves m_at one past the size; the tests use "<"
        // and still see the end.
        ++m_at; // the closing quote
        return text;
    }

    // A reference, so the text must outlive the reader.
    const QByteArray &m_text;
    qsizetype m_at = 0;
};

// A name or password as the challenge asks: UTF-8 when it says so or when
// Latin-1 cannot hold the text, else Latin-1, as servers have long read it.
QByteArray credentialBytes(const HttpChallenge &challenge, const QString &text)
{
    // Decides per text: "ü" (U+00FC) fits and goes as one byte unless the charset asks for UTF-8,
    // while "€" (U+20AC) does not fit and goes as UTF-8. Name and password are judged separately.
    const bool fitsLatin1 = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xff; });
    if (!fitsLatin1 || challenge.params.value("charset").toUpper() == "UTF-8")
        return text.toUtf8();
    return text.toLatin1();
}

// The reverse of ChallengeReader::value: quotes and backslashes get a backslash before them.
QByteArray quoted(const QByteArray &text)
{
    QByteArray out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// A missing algorithm means MD5. The "-sess" forms use the same hash and differ in how
// digestAnswer builds a1. An unknown name gives nothing, which rules the challenge out.
std::optional<QCryptographicHash::Algorithm> digestAlgorithm(const HttpChallenge &challenge)
{
    const QByteArray name = challenge.params.value("algorithm", "MD5").toUpper();
    if (name == "MD5" || name == "MD5-SESS")
        return QCryptographicHash::Md5;
    if (name == "SHA-256" || name == "SHA-256-SESS")
        return QCryptographicHash::Sha256;
    return std::nullopt;
}

// Whether a Digest challenge's qop, if it names any, offers "auth".
bool offersAuth(const HttpChallenge &challenge)
{
    // A challenge without qop is the older form, for which digestAnswer uses the shorter hash.
    // "auth,auth-int" is accepted, "auth-int" alone is not.
    if (!challenge.params.contains("qop"))
        return true;
    for (const QByteArray &qop : challenge.params.value("qop").split(','))
        if (qop.trimmed().toLower() == "auth")
            return true;
    return false;
}

bool isDigestWeAnswer(const HttpChallenge &c)
{
    return c.scheme == "digest" && c.params.contains("nonce") && digestAlgorithm(c) && offersAuth(c);
}

// The challenge must have passed isDigestWeAnswer, because the algorithm is dereferenced
// unchecked. Hashes go over the unquoted values; quoting is applied just when the field is
// written.
QByteArray digestAnswer(const HttpChallenge &challenge, const QString &user, const QString &password, const QByteArray &method,
                        const QByteArray &target, const QByteArray &cnonce)
{
    const QCryptographicHash::Algorithm algorithm = *digestAlgorithm(challenge);
    const auto hash = [algorithm](const QByteArray &text) { return QCryptographicHash::hash(text, algorithm).toHex(); };
    const QByteArray realm = challenge.params.value("realm");
    const QByteArray nonce = challenge.params.value("nonce");
    const QByteArray name = challenge.params.value("algorithm", "MD5");
    const bool withQop = challenge.params.contains("qop");
    // Says that this is the first request with this nonce and cnonce, so an answer is good for one
    // request.
    const QByteArray count = "00000001";
    const QByteArray name8 = credentialBytes(challenge, user);
    QByteArray a1 = hash(name8 + ':' + realm + ':' + credentialBytes(challenge, password));
    // The session form hashes the hex text of the first hash again, together with both nonces.
    if (name.toUpper().endsWith("-SESS"))
        a1 = hash(a1 + ':' + nonce + ':' + cnonce);
    // The target must be byte for byte the one in the request line, or the server computes another
    // hash.
    const QByteArray a2 = hash(method + ':' + target);
    const QByteArray response =
        withQop ? hash(a1 + ':' + nonce + ':' + count + ':' + cnonce + ":auth:" + a2) : hash(a1 + ':' + nonce + ':' + a2);
    QByteArray answer = "Digest username=" + quoted(name8) + ", realm=" + quoted(realm) + ", nonce=" + quoted(nonce) +
        ", uri=" + quoted(target) + ", algorithm=" + name + ", response=" + quoted(response);
    if (challenge.params.contains("opaque"))
        answer += ", opaque=" + quoted(challenge.params.value("opaque"));
    if (withQop)
        answer += ", qop=auth, nc=" + count + ", cnonce=" + quoted(cnonce);
    return answer;
}

} // namespace

QString HttpChallenge::realm() const { return QString::fromUtf8(params.value("realm")); }

QList<HttpChallenge> parseChallenges(const QList<QByteArray> &values)
{
    QList<HttpChallenge> challenges;
    // Parameters at the start of a later value would join the last challenge of the value before
    // it, as the list is shared.
    for (const QByteArray &value : values)
        ChallengeReader(value).readInto(challenges);
    return challenges;
}

std::optional<HttpChallenge> chosenChallenge(const QList<HttpChallenge> &challenges)
{
    std::optional<HttpChallenge> chosen;
    for (const HttpChallenge &c : challenges) {
        if (!isDigestWeAnswer(c))
            continue;
        // The first usable Digest is taken, and a SHA-256 one replaces it: MD5 then SHA-256 gives
        // SHA-256, and so does the other order.
        if (!chosen || digestAlgorithm(c) == QCryptographicHash::Sha256)
            chosen = c;
    }
    if (chosen)
        return chosen;
    for (const HttpChallenge &c : challenges)
        if (c.scheme == "basic")
            return c;
    return std::nullopt;
}

// Any scheme other than "digest" is answered as Basic, so the challenge should come from
// chosenChallenge. Basic ignores method, target and cnonce: user "u" with password "p" gives
// "Basic dTpw".
QByteArray authorization(const HttpChallenge &challenge, const QString &user, const QString &password, const QByteArray &method,
                         const QByteArray &target, const QByteArray &cnonce)
{
    if (challenge.scheme == "digest")
        return digestAnswer(challenge, user, password, method, target, cnonce);
    return "Basic " + (credentialBytes(challenge, user) + ':' + credentialBytes(challenge, password)).toBase64();
}

} // namespace tw
