#include "ReadinessAlert.h"

#include <QMessageBox>

ReadinessAlert::~ReadinessAlert() { delete m_box.data(); }

void ReadinessAlert::setLines(const std::vector<std::string>& lines)
{
    m_lines.clear();
    for (const std::string& line : lines)
        m_lines.append(QString::fromStdString(line));
}

void ReadinessAlert::countdownEnded(bool tableEmpty)
{
    if (m_shown)
        return;
    m_shown = true;
    if (!tableEmpty || m_lines.isEmpty())
        return;
    // One box at a time: a box still open from an earlier search is brought back.
    if (m_box == nullptr) {
        m_box = new QMessageBox;
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        m_box->setWindowModality(Qt::NonModal);
        m_box->setIcon(QMessageBox::Warning);
        m_box->setWindowTitle(QStringLiteral("nasscout"));
        // Process names from /proc are not ours: never rich text.
        m_box->setTextFormat(Qt::PlainText);
        m_box->addButton(QMessageBox::Ok);
    }
    m_box->setText(m_lines.join(QLatin1Char('\n')));
    m_box->show();
    m_box->raise();
}
