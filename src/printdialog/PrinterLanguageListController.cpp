/*
 * Shows the entries of a language table as rows and remembers the chosen one by row index.
 * prepare() fills the kinds and the selection, which the cell, tap and selectedKind() code then
 * read, so it has to run before the list is shown. A tap moves the choice and, where the language
 * has models, pushes the model list; nothing is written to the form here until Done calls it.
 */
#include "printdialog/PrinterLanguageListController.h"

#include "engine/query/oKarunInformation.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"
#include "printdialog/FormControls.h"
#include "printdialog/ModelSelectViewController.h"
#include "printdialog/PrinterInfoViewController.h"
#include "printdialog/PrinterLanguage.h"

namespace tw {

PrinterLanguageListController::PrinterLanguageListController(PrinterInfoViewController *form) : m_form(form)
{
    setTitle(localizedString("PrinterInfo_Select PDL title"));
}

void PrinterLanguageListController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Plain);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setView(m_table);
}

void PrinterLanguageListController::viewDidLoad()
{
    navigationItem().setRightBarButtonItem(newDoneItem(*this, [this] { m_form->selectPDLDone(); }));
}

TableView *PrinterLanguageListController::tableView()
{
    // Called for its side effect: loading the view runs loadView(), which creates m_table. Without
    // it, prepare() could use a null table before the list was first shown.
    view();
    return m_table;
}

void PrinterLanguageListController::prepare(const QVariantMap &languages, int currentKind)
{
    m_languages = languages;
    m_kinds = languageKinds(languages);
    // Rows are compared by language name rather than kind number, so a current kind that has no
    // row of its own still selects a row of the same name. The first such row wins, and row 0
    // stays chosen when none fits.
    const QString current = oKarunInformation::pdlNameFromKind(languages, currentKind);
    m_select = 0;
    for (int row = 0; row < m_kinds.size(); ++row) {
        if (oKarunInformation::pdlNameFromKind(languages, m_kinds[row]) == current) {
            m_select = row;
            break;
        }
    }
    tableView()->reloadData();
    if (const auto selected = m_table->indexPathForSelectedRow())
        m_table->deselectRowAtIndexPath(*selected, false);
}

// With no kinds loaded, value() gives 0 instead of reading past the end of the list.
int PrinterLanguageListController::selectedKind() const { return m_kinds.value(m_select); }

TableViewCell *PrinterLanguageListController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString identifier = QStringLiteral("SelectPDLCell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, identifier);
    cell->textLabel()->setText(localizedString(oKarunInformation::pdlNameFromKind(m_languages, m_kinds.value(indexPath.row))));
    cell->setAccessoryType(indexPath.row == m_select ? UITableViewCellAccessoryType::Checkmark
                                                     : UITableViewCellAccessoryType::None);
    return cell;
}

void PrinterLanguageListController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    // Set before selectedKind() is called below, since that reads m_select to find the tapped
    // row's kind.
    m_select = indexPath.row;
    const auto models = oKarunInformation::modelsFromKind(m_languages, selectedKind());
    if (!models) {
        tableView->reloadData();
        tableView->deselectRowAtIndexPath(indexPath, true);
        return;
    }
    QStringList names;
    for (const QVariant &model : *models)
        names << model.toString();
    auto list = std::make_shared<ModelSelectViewController>();
    list->setModels(names);
    // indexOf gives -1 when the form's model is not in this language's list; max turns that into
    // the first row.
    list->setSelect(std::max(0, int(names.indexOf(m_form->form().printerName))));
    tableView->reloadData();
    if (NavigationController *nav = navigationController())
        nav->pushViewController(list, true);
}

} // namespace tw
