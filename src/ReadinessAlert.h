// The lines that say why a search may find nothing, shown in the window once
// a countdown ends with an empty table.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <string>
#include <vector>

class ReadinessAlert {
  public:
    ReadinessAlert() = default;
    ReadinessAlert(const ReadinessAlert&) = delete;
    ReadinessAlert& operator=(const ReadinessAlert&) = delete;
    // A box still open goes with the window.
    ~ReadinessAlert();

    // The lines of the check made before the library started; they describe
    // its sockets, which are set up once for the life of the process.
    void setLines(const std::vector<std::string>& lines);
    const QStringList& lines() const { return m_lines; }

    // A new search: the next empty result may be told about again.
    void rearm() { m_shown = false; }
    // At the end of a countdown: shows the lines, non-modal, once per search.
    void countdownEnded(bool tableEmpty);

    QMessageBox* box() const { return m_box; }

  private:
    QStringList m_lines;
    bool m_shown = false;
    QPointer<QMessageBox> m_box;
};
