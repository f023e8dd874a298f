/*
 * Fills the renderer with contacts or a memo, and parses a calendar's month. Each loader checks
 * its input step by step and touches the renderer only once everything has passed, so a false
 * return leaves it as it was. Running out of memory is caught around the step that holds the whole
 * input and goes to noteMemoryShort instead of err.
 */
#include "ContentPages.h"

#include "platform/contacts/AddressBook.h"
#include "platform/core/AppHome.h"
#include "platform/core/FileRead.h"
#include "platform/core/MemoryShort.h"
#include "stores/TWFileManager.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <new>

namespace tw {

bool loadContacts(DrawContents &renderer, const QString &vcf, int addressFormat, bool labels, QTextStream &err)
{
    // The cards are read whole and held in memory, several times the file's size.
    AddressBook::ImportResult imported;
    // Shared with the renderer below, so the book can outlive this function.
    std::shared_ptr<const AddressBook> book;
    try {
        book = AddressBook::readFile(vcf, imported);
    } catch (const std::bad_alloc &) {
        noteMemoryShort(QStringLiteral("importing the contacts of %1 (%2)").arg(vcf, megabytes(QFileInfo(vcf).size())));
        return false;
    }
    // Reported before the book is checked, so the skipped cards are named even when the import
    // then fails. A skipped card alone does not fail the job.
    for (const VCardError &e : imported.skipped)
        err << "printjob: " << vcf << ": line " << e.line << ": " << e.message << " (card skipped)\n";
    if (!book) {
        err << "printjob: " << (imported.stopped ? QStringLiteral("cancelled") : imported.error) << "\n";
        return false;
    }
    if (imported.added.empty()) {
        err << "printjob: " << vcf << " holds no contact to print\n";
        return false;
    }
    // One contact with an address is enough. Those without one are not filtered out here: the
    // renderer still gets every imported ID.
    if (labels) {
        const auto hasAddress = [&](ABRecordID id) {
            const ABPerson *person = book->personWithRecordID(id);
            return person && !person->addresses.empty();
        };
        if (std::ranges::none_of(imported.added, hasAddress)) {
            err << "printjob: no contact in " << vcf << " has a postal address for a label\n";
            return false;
        }
    }
    QVariantList ids;
    for (ABRecordID id : imported.added)
        ids << id;
    renderer.setAddressBook(book);
    renderer.setContacts(ids);
    renderer.setAddressFormat(addressFormat);
    return true;
}

// Reads, decodes and checks the text, saves it into the memo store and gives the renderer what the
// store returns, title included. The size is limited twice: in bytes before decoding, and in
// UTF-16 units afterwards.
bool loadMemo(DrawContents &renderer, const QString &file, const QString &title, QTextStream &err)
{
    // Each copy of the text goes once it has been used: a memo may be tens of megabytes.
    QString text;
    {
        const FileContents in = readRegularFile(file, TWFileManager::kMaxNoteBytes);
        if (!in.ok()) {
            err << "printjob: " << in.error << "\n";
            return false;
        }
        // Its text takes twice its bytes, or more (UTF-16).
        try {
            text = decodeNote(in.bytes);
        } catch (const std::bad_alloc &) {
            noteMemoryShort(QStringLiteral("reading the text of %1 (%2)").arg(file, megabytes(in.bytes.size())));
            return false;
        }
    }
    if (text.trimmed().isEmpty()) {
        err << "printjob: " << file << " holds no text to print\n";
        return false;
    }
    if (text.size() > TWFileManager::kMaxNoteLength) {
        err << "printjob: " << file << " is too long for a memo (" << text.size() << " characters; at most "
            << TWFileManager::kMaxNoteLength << ")\n";
        return false;
    }
    // This relies on saveFile putting the new memo at the end of the store, since it is read back
    // below by the last index.
    TWFileManager store;
    store.setPath(store.documentDirectory());
    if (!store.saveFile(title, text)) {
        err << "printjob: cannot save the memo\n";
        return false;
    }
    text.clear();
    // The memo prints as the store reads it back, as the memo screens hand it over.
    const unsigned last = store.count() - 1;
    const QString body = store.body(last);
    // The text was checked above not to be blank, so an empty body can only mean that reading it
    // back failed.
    if (body.isEmpty()) {
        err << "printjob: cannot read the memo back from the memo store\n";
        return false;
    }
    renderer.setMemoTitle(store.title(last));
    renderer.setMemo(body);
    return true;
}

// The outputs are valid only when this returns true: "2024-3" gives 2024 and 3, while "2024-13"
// fits the pattern, writes 13 to month and then returns false. Text that does not fit the pattern
// leaves both untouched.
bool parseCalendarMonth(const QString &text, unsigned &year, unsigned &month)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{4})-([0-9]{1,2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    year = m.captured(1).toUInt();
    month = m.captured(2).toUInt();
    return month >= 1 && month <= 12;
}

} // namespace tw
