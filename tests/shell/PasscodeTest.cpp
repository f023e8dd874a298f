// The passcode's stored form, checked against Python's own PBKDF2, and the
// rule of each passcode mode.
#include "platform/core/UserDefaults.h"
#include "shell/Passcode.h"
#include "shell/ShellKeys.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// Whether Python's hashlib derives the record's hash from code with its salt and rounds.
bool pythonAgrees(const QString &record, const QString &code)
{
    // The script exits with 0 only when the scheme is pbkdf2-sha256 and the derived bytes equal
    // the stored digest. A record without exactly four fields makes the unpacking raise, and
    // Python then exits with 1, so a broken record and a wrong code both read as no agreement.
    const char *script = "import base64, hashlib, sys\n"
                         "scheme, rounds, salt, digest = sys.argv[1].split('$')\n"
                         "ok = scheme == 'pbkdf2-sha256' and hashlib.pbkdf2_hmac('sha256', sys.argv[2].encode(),"
                         " base64.b64decode(salt), int(rounds)) == base64.b64decode(digest)\n"
                         "sys.exit(0 if ok else 1)\n";
    // With -c Python puts "-c" itself in sys.argv[0], so the record arrives as argument 1 and the
    // code as argument 2.
    return test::run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), record, code}) == 0;
}

} // namespace

TEST(Passcode, RecordIsASaltedPbkdf2HashThatOnlyTheCodeMatches)
{
    const QString a = passcodeRecord(QStringLiteral("1234")), b = passcodeRecord(QStringLiteral("1234"));
    // The dollars are escaped because a bare one would be an end anchor. The 44 base64 characters
    // hold the 32 bytes of a SHA-256 digest, and the round count must be the current
    // kPasscodeIterations.
    const QRegularExpression form(
        QStringLiteral("^pbkdf2-sha256\\$%1\\$[A-Za-z0-9+/=]{24}\\$[A-Za-z0-9+/=]{44}$").arg(kPasscodeIterations));
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b); // a fresh salt each time
    EXPECT_TRUE(pythonAgrees(a, QStringLiteral("1234")));
    EXPECT_FALSE(pythonAgrees(a, QStringLiteral("1235")));
    EXPECT_TRUE(passcodeMatches(a, QStringLiteral("1234")));
    EXPECT_TRUE(passcodeMatches(b, QStringLiteral("1234")));
    EXPECT_FALSE(passcodeMatches(a, QStringLiteral("4321")));
    EXPECT_FALSE(passcodeMatches(a, QString()));

    // Nothing but a well-formed record matches: not the code itself, nor a damaged record.
    const QStringList parts = a.split(QLatin1Char('$'));
    // The later entries keep the true fields of a and spoil one each: a field left out, another
    // scheme, zero or 99999999 rounds, an empty salt, a short digest. As the right code is tried
    // on each, only the damage can cause the refusal. The last digest keeps 20 characters, which
    // decode to 15 bytes instead of 32, so comparing just the shorter length would wrongly pass.
    const QString damaged[] = {
        QStringLiteral("1234"),
        QString(),
        QStringLiteral("pbkdf2-sha256$%1$%2").arg(parts[1], parts[2]),
        QStringLiteral("pbkdf2-sha1$%1$%2$%3").arg(parts[1], parts[2], parts[3]),
        QStringLiteral("pbkdf2-sha256$0$%1$%2").arg(parts[2], parts[3]),
        QStringLiteral("pbkdf2-sha256$99999999$%1$%2").arg(parts[2], parts[3]),
        QStringLiteral("pbkdf2-sha256$%1$$%2").arg(parts[1], parts[3]),
        QStringLiteral("pbkdf2-sha256$%1$%2$%3").arg(parts[1], parts[2], parts[3].left(20)),
    };
    for (const QString &record : damaged)
        EXPECT_FALSE(passcodeMatches(record, QStringLiteral("1234"))) << record.toStdString();
}

TEST(Passcode, EntryTakesOneDigitPerKeystroke)
{
    // Keys go in from left to right; place and code are what the entry reports after the last one.
    struct Case {
        QStringList keys; // "" is a deletion
        int place;
        QString code;
    };
    // place is the box the next digit goes into. The fourth digit wraps it to 0 while code still
    // reads 1234, so the caller can fetch the finished code; a fifth key then starts a new one,
    // giving place 1 and code 5. The Arabic-Indic three is a digit to Unicode, so a plain
    // QChar::isDigit test would let it in.
    const Case cases[] = {
        {{"1", "2"}, 2, "12"},
        {{"1", "2", ""}, 0, ""}, // a deletion clears every box
        {{"1", "a", "12", "٣", " ", "2"}, 2, "12"}, // letters, several at once, other digits: ignored
        {{"1", "2", "3", "4"}, 0, "1234"}, // complete: the boxes start again
        {{"1", "2", "3", "4", "5"}, 1, "5"},
    };
    for (const Case &c : cases) {
        PasscodeEntry entry;
        for (const QString &key : c.keys)
            entry.keystroke(key);
        EXPECT_EQ(entry.place(), c.place) << c.keys.join(',').toStdString();
        EXPECT_EQ(entry.code(), c.code) << c.keys.join(',').toStdString();
    }
    // The return value tells the caller when to act. The ignored x uses up no box, so 6 is the
    // fourth digit after 9, 8 and 7 and completes the code.
    PasscodeEntry entry;
    for (const char *key : {"9", "8", "7"})
        EXPECT_EQ(entry.keystroke(QString::fromLatin1(key)), PasscodeEntry::Step::Filled);
    EXPECT_EQ(entry.keystroke(QStringLiteral("x")), PasscodeEntry::Step::Ignored);
    EXPECT_EQ(entry.keystroke(QStringLiteral("6")), PasscodeEntry::Step::Complete);
}

TEST(Passcode, ModesStoreCheckAndRemoveThePasscode)
{
    // The steps below share this one store and each relies on what the step before left in it, so
    // their order matters.
    UserDefaults defaults(QDir(test::tidewrenHome()).filePath(QStringLiteral("passcode-modes.plist")));
    EXPECT_FALSE(isPasscodeSet(defaults));
    // Mode 0 takes the first entry of a new code and only asks for it again. Mode 1 compares the
    // second entry with the first, passed as the third argument, and stores it if they agree.
    // Neither this call nor the mismatch of 1243 and 1234 may write anything.
    EXPECT_EQ(applyPasscode(0, QStringLiteral("1234"), {}, defaults), PasscodeVerdict::Verify);
    EXPECT_EQ(applyPasscode(1, QStringLiteral("1243"), QStringLiteral("1234"), defaults), PasscodeVerdict::Failed);
    EXPECT_FALSE(isPasscodeSet(defaults));
    EXPECT_EQ(applyPasscode(1, QStringLiteral("1234"), QStringLiteral("1234"), defaults), PasscodeVerdict::Stored);
    EXPECT_TRUE(isPasscodeSet(defaults));
    EXPECT_NE(defaults.stringForKey(kPasscodeKey), QStringLiteral("1234"));
    // Mode 2 checks a code against the stored record and leaves the passcode set, so the removal
    // steps below still have one to work on.
    EXPECT_EQ(applyPasscode(2, QStringLiteral("0000"), {}, defaults), PasscodeVerdict::Failed);
    EXPECT_EQ(applyPasscode(2, QStringLiteral("1234"), {}, defaults), PasscodeVerdict::Accepted);
    // Mode 3 removes the passcode, but only for the right code; a wrong one must leave the lock in
    // place.
    EXPECT_EQ(applyPasscode(3, QStringLiteral("4321"), {}, defaults), PasscodeVerdict::Failed);
    EXPECT_TRUE(isPasscodeSet(defaults));
    EXPECT_EQ(applyPasscode(3, QStringLiteral("1234"), {}, defaults), PasscodeVerdict::Removed);
    EXPECT_EQ(defaults.stringForKey(kPasscodeKey), QStringLiteral(""));
    EXPECT_FALSE(isPasscodeSet(defaults));
    // With no passcode no code opens the lock.
    EXPECT_EQ(applyPasscode(2, QStringLiteral("1234"), {}, defaults), PasscodeVerdict::Failed);
}

TEST(Passcode, ACodeKeptInTheClearOpensTheLockOnceAndIsThenStoredHashed)
{
    // The failing rows show that the whole code must be equal: 258 is too short for 2580, and 2580
    // is only the start of 25801. In the last row the stored text begins like a record, so it must
    // not be taken for a code in the clear even when typed exactly.
    const struct {
        const char *stored;
        int mode;
        const char *typed;
        PasscodeVerdict verdict;
        const char *after; // what "Passcode" holds then; null: the typed code's record
    } cases[] = {
        {"2580", 2, "2580", PasscodeVerdict::Accepted, nullptr},
        {"2580", 3, "2580", PasscodeVerdict::Removed, ""},
        {"2580", 2, "0000", PasscodeVerdict::Failed, "2580"},
        {"2580", 3, "258", PasscodeVerdict::Failed, "2580"},
        {"25801", 2, "2580", PasscodeVerdict::Failed, "25801"},
        {"pbkdf2-sha256$1$AA==$AA==", 2, "pbkdf2-sha256$1$AA==$AA==", PasscodeVerdict::Failed, "pbkdf2-sha256$1$AA==$AA=="},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored + std::string(" / ") + c.typed);
        UserDefaults defaults(QDir(test::tidewrenHome()).filePath(QStringLiteral("passcode-clear.plist")));
        // The cases reuse one file, so each overwrites what the last one left before the code is
        // tried.
        defaults.setObject(QString::fromLatin1(c.stored), kPasscodeKey);
        defaults.synchronize();
        EXPECT_EQ(applyPasscode(c.mode, QString::fromLatin1(c.typed), {}, defaults), c.verdict);
        const QString after = UserDefaults(defaults.path()).stringForKey(kPasscodeKey); // as written to the file
        // This tests the pointer, not the text: the removed case expects "", which is not null and
        // is compared here.
        if (c.after) {
            EXPECT_EQ(after, QString::fromLatin1(c.after));
            continue;
        }
        // The salt is fresh for each record, so the new value can't be compared with a fixed text,
        // only matched against the code.
        EXPECT_TRUE(passcodeMatches(after, QString::fromLatin1(c.typed))) << after.toStdString();
        // Once hashed, the code still opens the lock and the value in the clear is gone.
        EXPECT_EQ(applyPasscode(2, QString::fromLatin1(c.typed), {}, defaults), PasscodeVerdict::Accepted);
    }
}
