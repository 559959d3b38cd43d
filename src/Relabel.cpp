#include "Relabel.h"

#include "FontSize.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

namespace {

const FontNode* Find(const CaptionTable& table, const char* key)
{
    auto it = table.find(key);
    return it != table.end() && it->second ? it->second.get() : nullptr;
}

QString Text(const std::optional<std::string>& text) { return QString::fromStdString(text.value_or("")); }

template <typename Control> void Apply(Control* control, const CaptionTable& table, const char* key)
{
    const FontNode* entry = Find(table, key);
    if (control == nullptr || entry == nullptr)
        return;
    if (entry->String)
        control->setText(Text(entry->String));
    if (std::optional<QFont> font = FontForEntry(*entry))
        control->setFont(*font);
}

void ShowTooFewEntriesAlert(QWidget* window)
{
    // A window of its own, not attached to the main window and not waited
    // for; it goes when the main window goes.
    auto* alert = new QMessageBox(window);
    alert->setWindowFlag(Qt::Window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::NonModal);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(QStringLiteral("aaa"));
    alert->setInformativeText(QStringLiteral("bbb"));
    alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    alert->show();
}

} // namespace

std::optional<QFont> FontForEntry(const FontNode& entry)
{
    if (!entry.Font || !QFontDatabase::hasFamily(Text(entry.Font)))
        return std::nullopt;
    double size = ReadFontSize(entry.FontSize);
    QFont font(Text(entry.Font));
    font.setPointSizeF(size > 0 ? size : QApplication::font().pointSizeF());
    return font;
}

void RelabelWindow(const LanguageOutlets& outlets, const CaptionTable& table)
{
    if (table.size() <= 4)
        ShowTooFewEntriesAlert(outlets.tableview != nullptr ? outlets.tableview->window() : nullptr);

    if (QTableView* view = outlets.tableview) {
        static const char* const columnKeys[] = {"List1", "List2", "List3"};
        QHeaderView* header = view->horizontalHeader();
        QAbstractItemModel* model = view->model();
        // Columns in display order: the captions go by position, not by column.
        for (int visual = 0; visual < header->count() && visual < 3 && model != nullptr; ++visual) {
            const FontNode* entry = Find(table, columnKeys[visual]);
            if (entry == nullptr)
                continue;
            int section = header->logicalIndex(visual);
            if (entry->String)
                model->setHeaderData(section, Qt::Horizontal, Text(entry->String), Qt::DisplayRole);
            if (std::optional<QFont> font = FontForEntry(*entry))
                model->setHeaderData(section, Qt::Horizontal, *font, Qt::FontRole);
        }
    }
    Apply(outlets.loginbutton, table, "Log In");
    Apply(outlets.refreshbutton, table, "Refresh");
    Apply(outlets.storagebutton, table, "My storage");
    Apply(outlets.deviceListField, table, "Device List");
    Apply(outlets.addressbutton, table, "Search address...");
}
