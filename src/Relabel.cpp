#include "Relabel.h"

#include "Captions.h"
#include "FontSize.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

namespace {

QString Text(const std::optional<std::string>& text) { return QString::fromStdString(text.value_or("")); }

template <typename Control>
void Apply(Control* control, const CaptionTable& table, const char* key, QFontDatabase::WritingSystem system)
{
    const FontNode* entry = CaptionEntry(&table, key);
    if (control == nullptr || entry == nullptr)
        return;
    if (entry->String)
        control->setText(Text(entry->String));
    if (std::optional<QFont> font = FontForEntry(*entry, system))
        control->setFont(*font);
}

// The writing system a text needs beyond Latin: kana is Japanese, Han alone
// is taken as Chinese; Any when Latin will do.
QFontDatabase::WritingSystem SystemOfText(const QString& text)
{
    bool han = false;
    for (char32_t c : text.toUcs4()) {
        if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF))
            return QFontDatabase::Japanese;
        if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3000 && c <= 0x303F) ||
            (c >= 0xFF00 && c <= 0xFFEF))
            han = true;
    }
    return han ? QFontDatabase::SimplifiedChinese : QFontDatabase::Any;
}

// An installed family for the writing system: one named for its region (the
// CJK families cover all three, with each region's glyph shapes), then any
// sans-serif one, then any.
QString FamilyFor(QFontDatabase::WritingSystem system)
{
    const QStringList families = QFontDatabase::families(system);
    QStringList regions;
    if (system == QFontDatabase::SimplifiedChinese)
        regions = {QStringLiteral(" SC"), QStringLiteral(" CN")};
    else if (system == QFontDatabase::TraditionalChinese)
        regions = {QStringLiteral(" TC"), QStringLiteral(" TW"), QStringLiteral(" HK")};
    else if (system == QFontDatabase::Japanese)
        regions = {QStringLiteral(" JP")};
    for (const QString& region : regions)
        for (const QString& family : families)
            if (family.contains(QLatin1String("Sans"), Qt::CaseInsensitive) && family.endsWith(region) &&
                !QFontDatabase::isPrivateFamily(family))
                return family;
    for (const QString& family : families)
        if (family.contains(QLatin1String("Sans"), Qt::CaseInsensitive) &&
            !QFontDatabase::isPrivateFamily(family))
            return family;
    for (const QString& family : families)
        if (!QFontDatabase::isPrivateFamily(family))
            return family;
    return {};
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

std::optional<QFont> FontForEntry(const FontNode& entry, QFontDatabase::WritingSystem system)
{
    if (!entry.Font)
        return std::nullopt;
    QString family = Text(entry.Font);
    if (!QFontDatabase::hasFamily(family)) {
        if (system == QFontDatabase::Any)
            system = SystemOfText(Text(entry.String));
        // Latin captions keep the layout's font; the others need one with their glyphs.
        family = system == QFontDatabase::Any ? QString() : FamilyFor(system);
        if (family.isEmpty())
            return std::nullopt;
    }
    double size = ReadFontSize(entry.FontSize);
    QFont font(family);
    font.setPointSizeF(size > 0 ? size : QApplication::font().pointSizeF());
    return font;
}

void RelabelWindow(const LanguageOutlets& outlets, const CaptionTable& table,
                   QFontDatabase::WritingSystem system)
{
    if (table.size() <= 4)
        ShowTooFewEntriesAlert(outlets.tableview != nullptr ? outlets.tableview->window() : nullptr);

    if (QTableView* view = outlets.tableview) {
        static const char* const columnKeys[] = {"List1", "List2", "List3"};
        QHeaderView* header = view->horizontalHeader();
        QAbstractItemModel* model = view->model();
        // Columns in display order: the captions go by position, not by column.
        for (int visual = 0; visual < header->count() && visual < 3 && model != nullptr; ++visual) {
            const FontNode* entry = CaptionEntry(&table, columnKeys[visual]);
            if (entry == nullptr)
                continue;
            int section = header->logicalIndex(visual);
            if (entry->String)
                model->setHeaderData(section, Qt::Horizontal, Text(entry->String), Qt::DisplayRole);
            if (std::optional<QFont> font = FontForEntry(*entry, system))
                model->setHeaderData(section, Qt::Horizontal, *font, Qt::FontRole);
        }
    }
    Apply(outlets.loginbutton, table, "Log In", system);
    Apply(outlets.refreshbutton, table, "Refresh", system);
    Apply(outlets.storagebutton, table, "My storage", system);
    Apply(outlets.deviceListField, table, "Device List", system);
    Apply(outlets.addressbutton, table, "Search address...", system);
}
