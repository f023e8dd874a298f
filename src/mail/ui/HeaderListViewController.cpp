#include "mail/ui/HeaderListViewController.h"

namespace tw {

HeaderListViewController::HeaderListViewController(std::shared_ptr<IMAPEngine> engine, const QVariantList &headerList,
                                                   int headerListCount)
    : m_engine(std::move(engine)), m_headerList(headerList), m_headerListCount(headerListCount)
{
}

HeaderListViewController::~HeaderListViewController() = default;

void HeaderListViewController::loadView() { ViewController::loadView(); }
void HeaderListViewController::viewDidLoad() {}
void HeaderListViewController::loadNextData() {}
int HeaderListViewController::numberOfRowsInSection(TableView *, int) { return int(m_headerList.size()); }
TableViewCell *HeaderListViewController::cellForRowAtIndexPath(TableView *, IndexPath) { return nullptr; }
void HeaderListViewController::didSelectRowAtIndexPath(TableView *, IndexPath) {}
bool HeaderListViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation o)
{
    return ViewController::shouldAutorotateToInterfaceOrientation(o);
}

} // namespace tw
