// Writes the caption table's texts and fonts into the window's controls.
#pragma once

#include "ParseOperation.h"

#include <QFont>
#include <QFontDatabase>
#include <optional>

class QLabel;
class QPushButton;
class QTableView;

struct LanguageOutlets {
    QTableView* tableview = nullptr;
    QPushButton* loginbutton = nullptr;
    QPushButton* refreshbutton = nullptr;
    QPushButton* storagebutton = nullptr;
    QLabel* deviceListField = nullptr;
    QPushButton* addressbutton = nullptr;
};

// The entry's font: its family at its size (0 means the default size). When
// the family is not installed, an installed family that has the glyphs of the
// writing system (the language's, or the caption's own when Any); none when
// the entry names no font or nothing installed fits.
std::optional<QFont> FontForEntry(const FontNode& entry,
                                  QFontDatabase::WritingSystem system = QFontDatabase::Any);

// Shows the "aaa" alert without waiting when the table holds four entries or
// fewer, then sets what the table has; a missing key leaves its control as it is.
void RelabelWindow(const LanguageOutlets& outlets, const CaptionTable& table,
                   QFontDatabase::WritingSystem system = QFontDatabase::Any);
