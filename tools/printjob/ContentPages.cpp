#include "ContentPages.h"

#include "platform/contacts/AddressBook.h"
#include "platform/core/AppHome.h"
#include "stores/TWFileManager.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace tw {

bool loadContacts(DrawContents &renderer, const QString &vcf, int addressFormat, bool labels, QTextStream &err)
{
    const AddressBook::ImportResult imported = AddressBook::importFile(vcf);
    for (const VCardError &e : imported.skipped)
        err << "printjob: " << vcf << ": line " << e.line << ": " << e.message << " (card skipped)\n";
    if (!imported.ok) {
        err << "printjob: " << imported.error << "\n";
        return false;
    }
    if (imported.added.empty()) {
        err << "printjob: " << vcf << " holds no contact to print\n";
        return false;
    }
    if (labels) {
        const std::shared_ptr<const AddressBook> book = AddressBook::open();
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
    renderer.setContacts(ids);
    renderer.setAddressFormat(addressFormat);
    return true;
}

bool loadMemo(DrawContents &renderer, const QString &file, const QString &title, QTextStream &err)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() > TWFileManager::kMaxNoteBytes) {
        err << "printjob: cannot read " << file << "\n";
        return false;
    }
    const QString text = decodeNote(in.readAll());
    if (text.trimmed().isEmpty()) {
        err << "printjob: " << file << " holds no text to print\n";
        return false;
    }
    TWFileManager store;
    store.setPath(store.documentDirectory());
    if (!store.saveFile(title, text)) {
        err << "printjob: cannot save the memo\n";
        return false;
    }
    const unsigned last = store.count() - 1;
    renderer.setMemoTitle(store.title(last));
    renderer.setMemo(store.body(last));
    return true;
}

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
