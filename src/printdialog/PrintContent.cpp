/*
 * Carries the values that describe what is printed and hands them over to a renderer in one go.
 */
#include "printdialog/PrintContent.h"

namespace tw {

void PrintContent::setUrl(const QString &v)
{
    // A password belongs to its address, so a different address drops it, while setting the same
    // one again keeps it.
    if (v != url)
        password.clear();
    url = v;
}

void PrintContent::applyTo(DrawContents &draw) const
{
    draw.setMode(mode);
    draw.setImages(images);
    draw.setTmpFile(tmpFile);
    draw.setContacts(contacts);
    draw.setMemoTitle(memoTitle);
    draw.setMemo(memo);
    draw.setYear(year);
    draw.setMonth(month);
    draw.setSince(since);
    draw.setFromMonday(fromMonday);
    draw.setSaturdayIsBlue(saturdayIsBlue);
    // The address before the password: a new address clears it.
    draw.setUrl(url);
    draw.setTitleString(titleString);
    draw.setWebView(webView);
    draw.setTmpFileMode(tmpFileMode);
    draw.setPassword(password);
    draw.setHeader(header);
    draw.setHtmlText(htmlText);
    draw.setPlainText(plainText);
    draw.setAttachmentName(attachmentName);
}

} // namespace tw
