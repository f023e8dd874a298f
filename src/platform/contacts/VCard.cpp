/*
 * Turns vCard bytes into people, each with a copy of the text it came from, and lists what went
 * wrong by line number. readVCards has logicalLines join the continued lines, then walks the
 * result between BEGIN:VCARD and END:VCARD. parseProperty cuts each line into name, parameters and
 * value, and apply decodes the value into the person. Values stay bytes until then, because each
 * property can name its own encoding and charset. An overlong line or one without a property costs
 * only its own card; the card limit or a stop request ends the reading with the cards finished so
 * far.
 */
#include "platform/contacts/VCard.h"

#include <QStringDecoder>

#include <algorithm>

namespace tw {

namespace {

struct LogicalLine {
    QByteArray text;
    // Counted from 1, as textOf in readVCards expects.
    int line = 0;
    // Once set, text is incomplete or empty and must not be parsed; readVCards drops the card
    // instead.
    bool tooLong = false;
};

struct Property {
    QByteArray name; // upper case, group removed
    QList<QPair<QByteArray, QByteArray>> params; // names upper case
    // Still encoded and escaped; valueText and components undo that, in this order.
    QByteArray value;
};

bool startsFold(const QByteArray &l) { return !l.isEmpty() && (l[0] == ' ' || l[0] == '\t'); }

// Looks only before the first colon, so a value that merely mentions the encoding does not count.
bool isQuotedPrintable(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    return colon > 0 && line.left(colon).toUpper().contains("QUOTED-PRINTABLE");
}

// Physical lines joined into logical ones; the line number is the first's.
// Once stopped answers true (asked every few thousand lines) the lines read
// so far are answered.
std::vector<LogicalLine> logicalLines(const QByteArray &data, const std::function<bool()> &stopped)
{
    constexpr int kLinesBetweenLooks = 4096;
    std::vector<LogicalLine> out;
    int number = 0;
    qsizetype pos = 0;
    while (pos < data.size()) {
        // True at number 0 as well, so a request made before the call is noticed before any line
        // is read.
        if (number % kLinesBetweenLooks == 0 && stopped && stopped())
            break;
        // Only '\n' ends a line. readVCards finds its line starts by the same rule, and the two
        // must agree or a card's copied text would come from the wrong lines.
        qsizetype end = data.indexOf('\n', pos);
        if (end < 0)
            end = data.size();
        QByteArray physical = data.mid(pos, end - pos);
        pos = end + 1;
        ++number;
        if (physical.endsWith('\r'))
            physical.chop(1);
        // The encoding is checked because base64 data can end in '=' too, as padding; without it
        // the property after a photo could be glued onto the photo.
        const bool softBreak = !out.empty() && isQuotedPrintable(out.back().text) && out.back().text.endsWith('=');
        if (!out.empty() && (startsFold(physical) || softBreak)) {
            LogicalLine &last = out.back();
            if (softBreak)
                last.text.chop(1);
            // The text stops growing here, which bounds the memory one line can take however many
            // continuations follow.
            if (last.text.size() + physical.size() > VCardLimits::kMaxLineLength)
                last.tooLong = true;
            else
                last.text += softBreak ? physical : physical.mid(1);
            continue;
        }
        LogicalLine l;
        l.line = number;
        l.tooLong = physical.size() > VCardLimits::kMaxLineLength;
        if (!l.tooLong)
            l.text = physical;
        out.push_back(std::move(l));
    }
    return out;
}

// NAME;PARAM=value;PARAM="va;lue":value. False without a colon.
bool parseProperty(const QByteArray &line, Property &p)
{
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // A colon in first place leaves no name, so it is refused like a missing one.
    if (colon <= 0)
        return false;
    p.value = line.mid(colon + 1);
    QList<QByteArray> parts;
    QByteArray current;
    quoted = false;
    // Second pass: split the part before the colon at unquoted semicolons. The quotes themselves
    // are dropped, so parameter values arrive without them.
    for (qsizetype i = 0; i < colon; ++i) {
        const char c = line[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ';' && !quoted) {
            parts << current;
            current.clear();
        } else
            current += c;
    }
    parts << current;
    // parts holds at least one entry, because the last piece is appended even when empty.
    p.name = parts.takeFirst().trimmed().toUpper();
    // A group prefix is cut off: "item1.TEL" becomes "TEL".
    if (const qsizetype dot = p.name.lastIndexOf('.'); dot >= 0)
        p.name = p.name.mid(dot + 1);
    if (p.name.isEmpty())
        return false;
    for (const QByteArray &param : parts) {
        const qsizetype eq = param.indexOf('=');
        // "TEL;HOME;FAX:..." thus gives two TYPE parameters, the same as "TEL;TYPE=HOME,FAX:...".
        if (eq < 0) // vCard 2.1: a bare type
            p.params.append({"TYPE", param.trimmed()});
        else
            p.params.append({param.left(eq).trimmed().toUpper(), param.mid(eq + 1).trimmed()});
    }
    return true;
}

// The first parameter of that name, or empty when there is none. The name must be passed in upper
// case, as parseProperty stores them.
QByteArray param(const Property &p, const QByteArray &name)
{
    for (const auto &kv : p.params)
        if (kv.first == name)
            return kv.second;
    return {};
}

// Collects repeated TYPE parameters and comma lists alike, in lower case because labelForTypes
// compares with lower-case names.
QStringList types(const Property &p)
{
    QStringList out;
    for (const auto &kv : p.params)
        if (kv.first == "TYPE")
            for (const QByteArray &t : kv.second.split(','))
                if (!t.trimmed().isEmpty())
                    out << QString::fromUtf8(t.trimmed()).toLower();
    return out;
}

QByteArray decodeQuotedPrintable(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Needs two characters after the '='. A sequence that is cut short or not hexadecimal is
        // copied as it stands: "a=3Db" gives "a=b", while "50=" stays "50=".
        if (in[i] == '=' && i + 2 < in.size()) {
            bool ok = false;
            const int v = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

// The value's bytes after the transfer encoding, as text in its charset.
QString valueText(const Property &p)
{
    QByteArray bytes = p.value;
    // The encoding is undone before the charset, since one character can be spread over several
    // escapes: "=C3=A9" is two bytes but a single "é" in UTF-8.
    if (param(p, "ENCODING").toUpper() == "QUOTED-PRINTABLE")
        bytes = decodeQuotedPrintable(bytes);
    const QByteArray charset = param(p, "CHARSET");
    if (!charset.isEmpty() && charset.toUpper() != "UTF-8") {
        QStringDecoder decoder(charset.constData());
        // A charset Qt has no decoder for falls through to UTF-8, so the property is still read.
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// Components split at unescaped separators, each unescaped.
QStringList components(const QString &value, QChar separator)
{
    // Splitting and unescaping share one pass, so an escaped separator stays in its component:
    // "Doe;Jane\;Ann" split at ';' gives "Doe" and "Jane;Ann". The list has at least one entry,
    // even for an empty value, and a lone backslash at the very end is kept.
    QStringList out;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar n = value[++i];
            current += (n == u'n' || n == u'N') ? QChar(u'\n') : n;
        } else if (c == separator) {
            out << current;
            current.clear();
        } else {
            current += c;
        }
    }
    out << current;
    return out;
}

// Unescapes a value that is not a list. The null character as separator leaves commas and
// semicolons alone, and constFirst() can rely on components never answering an empty list.
QString text(const Property &p) { return components(valueText(p), QChar(0)).constFirst(); }

// Trailing components may be missing from a card; they read as empty.
QString component(const QStringList &list, int i) { return i < list.size() ? list[i].trimmed() : QString(); }

// The date as written: 1990-05-17, 19900517, or either followed by a time.
QDate birthday(const QString &value)
{
    // "19900517T000000Z" is cut to "19900517" before parsing. A value that fits neither form gives
    // an invalid QDate, which ABPerson takes as no birthday.
    const QString date = value.trimmed().section(u'T', 0, 0);
    QDate d = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(date, QStringLiteral("yyyyMMdd"));
    return d;
}

QByteArray photoBytes(const Property &p)
{
    const QByteArray value = p.value.trimmed();
    // Only embedded base64 data is decoded, whether as a data URI or through the ENCODING
    // parameter. A photo given as a link yields empty bytes; nothing is fetched.
    if (value.startsWith("data:")) {
        const qsizetype comma = value.indexOf(',');
        if (comma < 0 || !value.left(comma).contains(";base64"))
            return {};
        return QByteArray::fromBase64(value.mid(comma + 1));
    }
    const QByteArray encoding = param(p, "ENCODING").toUpper();
    if (encoding == "B" || encoding == "BASE64")
        return QByteArray::fromBase64(value);
    return {};
}

ABAddress address(const Property &p)
{
    const QStringList c = components(valueText(p), u';');
    ABAddress a;
    QStringList street;
    // The first three components (post office box, extended address, street) become the lines of
    // one field, empty ones left out: ";;1 Main St;Springfield" gives the street "1 Main St" and
    // the city "Springfield".
    for (int i : {0, 1, 2})
        if (!component(c, i).isEmpty())
            street << component(c, i);
    a.street = street.join(u'\n');
    a.city = component(c, 3);
    a.state = component(c, 4);
    a.zip = component(c, 5);
    a.country = component(c, 6);
    a.countryCode = QString::fromUtf8(param(p, "CC")).trimmed().toLower();
    if (a.countryCode.startsWith(u'"'))
        a.countryCode = a.countryCode.mid(1).chopped(a.countryCode.endsWith(u'"') ? 2 : 1);
    return a;
}

// Reads one property into the person.
void apply(const Property &p, ABPerson &person, std::vector<VCardError> &errors, int line)
{
    // Single fields are overwritten when a property is repeated, while addresses, emails, phones,
    // urls and groups accumulate. Names not listed here are ignored, yet they remain in the card's
    // copied text.
    const QByteArray &n = p.name;
    if (n == "N") {
        const QStringList c = components(valueText(p), u';');
        person.lastName = component(c, 0);
        person.firstName = component(c, 1);
        person.middleName = component(c, 2);
        person.prefix = component(c, 3);
        person.suffix = component(c, 4);
    } else if (n == "FN") {
        person.fullName = text(p).trimmed();
    } else if (n == "UID") {
        person.uid = text(p).trimmed();
    } else if (n == "NICKNAME") {
        person.nickname = text(p).trimmed();
    } else if (n == "ORG") {
        const QStringList c = components(valueText(p), u';');
        person.organization = component(c, 0);
        person.department = component(c, 1);
    } else if (n == "TITLE") {
        person.jobTitle = text(p).trimmed();
    } else if (n == "BDAY") {
        person.birthday = birthday(text(p));
    } else if (n == "NOTE") {
        person.note = text(p);
    } else if (n == "ADR") {
        person.addresses.push_back({labelForTypes(QStringLiteral("ADR"), types(p)), address(p)});
    } else if (n == "EMAIL" || n == "TEL" || n == "URL") {
        const QString value = text(p).trimmed();
        if (value.isEmpty())
            return;
        auto &list = n == "EMAIL" ? person.emails : n == "TEL" ? person.phones : person.urls;
        list.push_back({labelForTypes(QString::fromLatin1(n), types(p)), value});
    } else if (n == "PHOTO") {
        // Four base64 characters carry three bytes, so 1000 characters are estimated at 750 bytes,
        // before anything is decoded. Too large a photo adds an error, but the card itself is
        // kept.
        if (p.value.size() / 4 * 3 > VCardLimits::kMaxPhotoBytes) {
            errors.push_back({line, QStringLiteral("photo larger than %1 bytes dropped").arg(VCardLimits::kMaxPhotoBytes)});
            return;
        }
        person.imageData = photoBytes(p);
    } else if (n == "CATEGORIES") {
        // Repeated groups are dropped within a line and across several CATEGORIES lines; the
        // comparison is case-sensitive.
        for (const QString &g : components(valueText(p), u','))
            if (!g.trimmed().isEmpty() && !person.groups.contains(g.trimmed()))
                person.groups << g.trimmed();
    } else if (n == "X-PHONETIC-FIRST-NAME") {
        person.phoneticFirstName = text(p).trimmed();
    } else if (n == "X-PHONETIC-MIDDLE-NAME") {
        person.phoneticMiddleName = text(p).trimmed();
    } else if (n == "X-PHONETIC-LAST-NAME") {
        person.phoneticLastName = text(p).trimmed();
    }
}

// Ignores case and surrounding blanks in the line; what has to be in upper case.
bool isLine(const QByteArray &line, const char *what) { return line.trimmed().toUpper() == what; }

QString withoutBlanks(QString s)
{
    s.removeIf([](QChar c) { return c.isSpace(); });
    return s;
}

// Han, kana or Hangul: the scripts of languages that write the family name first.
bool inFamilyFirstScript(const QString &s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) {
        const QChar::Script script = c.script();
        return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana ||
            script == QChar::Script_Hangul;
    });
}

// The order the card writes the names in: the full name's, where it holds
// the first and last names in one order only; else the family name first
// for names written in a family-first script; else the card does not say.
std::optional<int> nameOrderOf(const ABPerson &p)
{
    // Both names are needed to tell an order, and an empty one would make the searches below
    // meaningless.
    if (p.firstName.isEmpty() || p.lastName.isEmpty())
        return std::nullopt;
    // Blanks are removed on both sides, so "Jane Doe" and names written without a space compare
    // alike. With Jane as first and Doe as last name, "Dr. Jane Doe" gives 0 and "Doe Jane" gives
    // 1; "Doe, Jane" matches neither way because of the comma.
    const QString full = withoutBlanks(p.fullName);
    const bool firstFirst = full.contains(withoutBlanks(p.firstName + p.middleName + p.lastName));
    const bool lastFirst = full.contains(withoutBlanks(p.lastName + p.middleName + p.firstName));
    // Equal results mean neither order was found, or both, as when first and last name are the
    // same; the script then decides.
    if (firstFirst != lastFirst)
        return lastFirst ? 1 : 0;
    if (inFamilyFirstScript(p.lastName + p.firstName))
        return 1;
    return std::nullopt;
}

} // namespace

// Expects the property in upper case and the types in lower case. The order of the tests decides
// when several types are given: "work,fax" is WorkFAX and "home,cell" is Mobile, because the kind
// of telephone is tested before the place.
QString labelForTypes(const QString &property, const QStringList &t)
{
    auto has = [&](const char *name) { return t.contains(QLatin1StringView(name)); };
    if (property == u"TEL") {
        if (has("fax"))
            return has("work") ? ABLabel::WorkFAX : has("home") ? ABLabel::HomeFAX : ABLabel::Other;
        if (has("cell") || has("mobile"))
            return ABLabel::Mobile;
        if (has("pager"))
            return ABLabel::Pager;
        if (has("main"))
            return ABLabel::Main;
    }
    if (property == u"URL" && (has("homepage") || has("home-page")))
        return ABLabel::HomePage;
    // With both types present home wins here, whereas work wins for a fax above.
    if (has("home"))
        return ABLabel::Home;
    if (has("work"))
        return ABLabel::Work;
    return ABLabel::Other;
}

VCardReadResult readVCards(const QByteArray &data, const std::function<bool()> &stopped)
{
    VCardReadResult result;
    const std::vector<LogicalLine> lines = logicalLines(data, stopped);
    // Physical line starts, to copy a card's own text.
    std::vector<qsizetype> starts{0};
    for (qsizetype i = data.indexOf('\n'); i >= 0; i = data.indexOf('\n', i + 1))
        starts.push_back(i + 1);
    // Copies physical lines firstLine to lastLine, counted from 1, folds included. Every line end
    // becomes CRLF, whatever the file used; the bytes are otherwise left in their own charset.
    auto textOf = [&](int firstLine, int lastLine) {
        QByteArray out;
        for (int l = firstLine; l <= lastLine && l - 1 < int(starts.size()); ++l) {
            const qsizetype s = starts[size_t(l - 1)];
            const qsizetype e = l < int(starts.size()) ? starts[size_t(l)] : data.size();
            QByteArray physical = data.mid(s, e - s);
            while (physical.endsWith('\n') || physical.endsWith('\r'))
                physical.chop(1);
            out += physical + "\r\n";
        }
        return out;
    };

    // broken means the current card is already reported: its remaining lines are skipped up to its
    // END:VCARD or the next BEGIN:VCARD, so it adds no further errors.
    bool inCard = false, broken = false;
    int properties = 0;
    VCardCard card;
    for (size_t i = 0; i < lines.size(); ++i) {
        const LogicalLine &l = lines[i];
        if (!inCard) {
            if (isLine(l.text, "BEGIN:VCARD")) {
                // Asked between cards, so a stop here leaves only finished cards. If logicalLines
                // was stopped and the answer is still true, no card is read at all.
                if (stopped && stopped())
                    break;
                if (int(result.cards.size()) >= VCardLimits::kMaxCards) {
                    result.errors.push_back({l.line, QStringLiteral("more than %1 cards").arg(VCardLimits::kMaxCards)});
                    break;
                }
                inCard = true;
                broken = false;
                properties = 0;
                // Also renews the object after the previous card was moved into the result.
                card = VCardCard();
                card.firstLine = l.line;
            } else if (l.tooLong || !l.text.trimmed().isEmpty()) {
                // The flag is tested as well as the text, because a line too long from its start
                // was stored with empty text.
                result.errors.push_back({l.line, QStringLiteral("text outside a card")});
            }
            continue;
        }
        if (isLine(l.text, "END:VCARD")) {
            inCard = false;
            if (!broken) {
                // Worked out only at the end of the card, since FN and N may come in either order.
                card.person.nameOrder = nameOrderOf(card.person);
                const int lastPhysical = i + 1 < lines.size() ? lines[i + 1].line - 1 : int(starts.size());
                card.text = textOf(card.firstLine, std::min(lastPhysical, l.line));
                result.cards.push_back(std::move(card));
            }
            continue;
        }
        if (isLine(l.text, "BEGIN:VCARD")) {
            // The card before never ended; the new one is read on its own.
            if (!broken)
                result.errors.push_back({card.firstLine, QStringLiteral("card without END:VCARD")});
            broken = false;
            properties = 0;
            card = VCardCard();
            card.firstLine = l.line;
            continue;
        }
        // Comes after the BEGIN and END tests, which must still be seen for a broken card to end.
        if (broken)
            continue;
        if (l.tooLong) {
            result.errors.push_back({l.line, QStringLiteral("line longer than %1 bytes").arg(VCardLimits::kMaxLineLength)});
            broken = true;
            continue;
        }
        if (l.text.trimmed().isEmpty())
            continue;
        Property p;
        if (!parseProperty(l.text, p)) {
            result.errors.push_back({l.line, QStringLiteral("line without a property")});
            broken = true;
            continue;
        }
        // Counts every parsed property, including those apply ignores; exactly kMaxProperties are
        // still accepted.
        if (++properties > VCardLimits::kMaxProperties) {
            result.errors.push_back({l.line, QStringLiteral("more than %1 properties").arg(VCardLimits::kMaxProperties)});
            broken = true;
            continue;
        }
        apply(p, card.person, result.errors, l.line);
    }
    // Data that ends inside a card: the unfinished card is reported at its first line and not
    // added.
    if (inCard && !broken)
        result.errors.push_back({card.firstLine, QStringLiteral("card without END:VCARD")});
    return result;
}

} // namespace tw
