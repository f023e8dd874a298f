#pragma once
// The restrictions lock's passcode: how it is kept and how a typed code is
// checked, and the entry of a four-digit code one keystroke at a time.
//
// "Passcode" never holds the code. A set passcode is stored as
// "pbkdf2-sha256$<iterations>$<salt>$<hash>" (PBKDF2-HMAC-SHA256 over a
// 16-byte random salt, salt and hash in base64), so it is never empty and
// every reader's rule "absent or empty means no lock" holds as before.
// Turning the lock off stores the empty string. A value that is no such
// record is a code kept in the clear: a typed code equal to it is accepted,
// and the value is replaced by that code's record.
#include "platform/core/UserDefaults.h"

#include <QString>

namespace tw {

// PBKDF2 rounds for a new passcode; a stored record names its own.
inline constexpr int kPasscodeIterations = 100000;

// The stored form of code, with a fresh random salt.
QString passcodeRecord(const QString &code);
// Whether code is the one record was made from; false for a malformed or empty record.
bool passcodeMatches(const QString &record, const QString &code);
// Whether the lock is on: "Passcode" holds a non-empty string.
bool isPasscodeSet(const UserDefaults &defaults);

// The four boxes of a passcode screen. A keystroke is what one key press
// gives the field: one digit fills the next box, an empty one (a deletion)
// clears the whole entry, and anything else (several characters at once, a
// letter, a paste) is ignored.
class PasscodeEntry {
public:
    enum class Step { Ignored, Cleared, Filled, Complete };

    Step keystroke(const QString &replacement);
    void clear();
    // Boxes filled so far (0 to 3; after the fourth digit the entry starts again).
    int place() const { return m_place; }
    // The digits of the entry so far, or the whole code after Complete.
    QString code() const { return m_code; }

private:
    int m_place = 0;
    QString m_code;
};

// What a four-digit code does on a passcode screen of the mode:
// 0 new passcode, 1 verify it, 2 open the restrictions, 3 turn the lock off.
enum class PasscodeVerdict { Verify, Stored, Accepted, Removed, Failed };
// Applies the mode's rule with code (verify: the code of the first screen in
// mode 1), writing "Passcode" where the rule says so (and where a code kept
// in the clear matched, its record).
PasscodeVerdict applyPasscode(int mode, const QString &code, const QString &verify, UserDefaults &defaults);

} // namespace tw
