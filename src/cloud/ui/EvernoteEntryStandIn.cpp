// Built only while the Evernote screens are not in this tree: the Evernote
// row of the storage home then opens nothing.
#include "cloud/ui/EvernoteEntry.h"

namespace tw {

ViewControllerPtr makeEvernoteNotebookScreen(const ViewControllerPtr &)
{
    return nullptr;
}

} // namespace tw
