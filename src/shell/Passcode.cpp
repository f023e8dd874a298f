/*
 * Derives and checks the stored form of a passcode and collects its four digits. A screen feeds
 * PasscodeEntry until it answers Complete, then hands the code to applyPasscode(), where the
 * mode's rule meets the stored value. Checking goes through storedPasscodeMatches(), which tells a
 * record from a code in the clear by its shape. Writes to the defaults are followed by
 * synchronize().
 */
#include "shell/Passcode.h"

#include "shell/ShellKeys.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace tw {

namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
const QString kScheme = QStringLiteral("pbkdf2-sha256");

QByteArray derive(const QString &code, const QByteArray &salt, int iterations)
{
    const QByteArray password = code.toUtf8();
    QByteArray out(kHashBytes, '\0');
    // A failed derivation gives an empty array; passcodeMatches() checks the length for this
    // before it compares 32 bytes.
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char *>(out.data())) != 1)
        return {};
    return out;
}

bool isPasscodeRecord(const QString &stored)
{
    // Base64 has no $, so a record splits into exactly four parts. Only the shape is tested: a
    // damaged record still counts as one and fails in passcodeMatches(), and is not compared as a
    // code in the clear.
    const QStringList parts = stored.split(QLatin1Char('$'));
    return parts.size() == 4 && parts[0] == kScheme;
}

// A stored value that is no record is a code kept in the clear (written by
// hand, or by a version that kept it so): it is compared as it stands and,
// once it matched, replaced by its record.
bool storedPasscodeMatches(UserDefaults &defaults, const QString &code)
{
    const QString stored = defaults.stringForKey(kPasscodeKey);
    if (isPasscodeRecord(stored))
        return passcodeMatches(stored, code);
    const QByteArray plain = stored.toUtf8(), typed = code.toUtf8();
    // The lengths must agree first, because CRYPTO_memcmp() reads the same number of bytes from
    // both sides. An empty value matches nothing, so modes 2 and 3 fail while no passcode is set.
    if (plain.isEmpty() || plain.size() != typed.size() ||
        CRYPTO_memcmp(plain.constData(), typed.constData(), size_t(plain.size())) != 0)
        return false;
    defaults.setObject(passcodeRecord(code), kPasscodeKey);
    defaults.synchronize();
    return true;
}

// ASCII digits only; QChar::isDigit() would accept those of other scripts as well.
bool isDigit(const QString &s) { return s.size() == 1 && s[0] >= QLatin1Char('0') && s[0] <= QLatin1Char('9'); }

} // namespace

QString passcodeRecord(const QString &code)
{
    QByteArray salt(kSaltBytes, '\0');
    // Without random bytes the program ends, so no record is written with a predictable salt.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        qFatal("no random bytes for a passcode salt");
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(kPasscodeIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(code, salt, kPasscodeIterations).toBase64()));
}

bool passcodeMatches(const QString &record, const QString &code)
{
    if (!isPasscodeRecord(record))
        return false;
    const QStringList parts = record.split(QLatin1Char('$'));
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // A bound on the rounds, so that an edited settings file cannot stall the screen.
    if (!ok || iterations < 1 || iterations > 10 * kPasscodeIterations || salt.isEmpty() || expected.size() != kHashBytes)
        return false;
    const QByteArray actual = derive(code, salt, iterations);
    return actual.size() == kHashBytes && CRYPTO_memcmp(actual.constData(), expected.constData(), kHashBytes) == 0;
}

bool isPasscodeSet(const UserDefaults &defaults) { return !defaults.stringForKey(kPasscodeKey).isEmpty(); }

PasscodeEntry::Step PasscodeEntry::keystroke(const QString &replacement)
{
    if (replacement.isEmpty()) {
        clear();
        return Step::Cleared;
    }
    if (!isDigit(replacement))
        return Step::Ignored;
    // After Complete the place is 0 but the finished code is kept for code(), so it is dropped
    // only when the next entry begins. Typing 1, 2, 3, 4 moves the place to 1, 2, 3 and back to 0,
    // with m_code at 1234.
    if (m_place == 0)
        clear();
    m_code += replacement;
    if (++m_place <= 3)
        return Step::Filled;
    m_place = 0;
    return Step::Complete;
}

void PasscodeEntry::clear()
{
    m_place = 0;
    m_code.clear();
}

PasscodeVerdict applyPasscode(int mode, const QString &code, const QString &verify, UserDefaults &defaults)
{
    switch (mode) {
    case 0:
        return PasscodeVerdict::Verify;
    case 1:
        if (code != verify)
            return PasscodeVerdict::Failed;
        defaults.setObject(passcodeRecord(code), kPasscodeKey);
        defaults.synchronize();
        return PasscodeVerdict::Stored;
    case 2:
    case 3:
        if (!storedPasscodeMatches(defaults, code))
            return PasscodeVerdict::Failed;
        if (mode == 2)
            return PasscodeVerdict::Accepted;
        defaults.setObject(QStringLiteral(""), kPasscodeKey);
        defaults.synchronize();
        return PasscodeVerdict::Removed;
    default:
        return PasscodeVerdict::Failed;
    }
}

} // namespace tw
