/*
 * Words a readiness problem in the window's language: the problem's kind selects a caption key,
 * and the caption's numbered placeholders are filled from the problem's fields. Where the table
 * has no sentence for the kind, the problem's own ready-made line is used.
 */
#include "ReadinessText.h"

#include "Captions.h"

namespace {

const char* SentenceKey(nasscout::ReadinessProblem::Kind kind)
{
    switch (kind) {
    case nasscout::ReadinessProblem::PortRefused:
        return "Readiness Port Refused";
    case nasscout::ReadinessProblem::PortInUse:
        return "Readiness Port In Use";
    case nasscout::ReadinessProblem::PortUnusable:
        return "Readiness Port Unusable";
    case nasscout::ReadinessProblem::NoRoute:
        return "Readiness No Route";
    case nasscout::ReadinessProblem::CannotSend:
        return "Readiness Cannot Send";
    }
    return "";
}

bool HasString(const CaptionTable* table, const char* key)
{
    const FontNode* entry = CaptionEntry(table, key);
    // An entry can exist without a String attribute; that counts as having no sentence.
    return entry != nullptr && entry->String;
}

// Puts values[n - 1] in place of each %n (n from 1 to 9), in one pass, so a
// value's own text is never read as a placeholder.
QString Fill(const QString& sentence, const QStringList& values)
{
    QString filled;
    for (qsizetype i = 0; i < sentence.size(); ++i) {
        const QChar c = sentence.at(i);
        if (c == QLatin1Char('%') && i + 1 < sentence.size()) {
            // digitValue() is -1 for a character that is no digit, so a "%" before one stays as
            // text. So do "%0" and a number beyond the list, such as "%6" with five values.
            const int n = sentence.at(i + 1).digitValue();
            if (n >= 1 && n <= values.size()) {
                filled += values.at(n - 1);
                // Steps over the digit, and the loop's own step passes the "%": "Port %1 busy"
                // with "80" becomes "Port 80 busy".
                ++i;
                continue;
            }
        }
        filled += c;
    }
    return filled;
}

} // namespace

QString ReadinessLine(const nasscout::ReadinessProblem& problem, const CaptionTable* table)
{
    const char* key = SentenceKey(problem.kind);
    if (!HasString(table, key))
        return QString::fromStdString(problem.line);
    // A problem without an address is named by its port number.
    const QString where =
        problem.address.empty() ? QString::number(problem.port) : QString::fromStdString(problem.address);
    const QString protocol = CaptionText(table, problem.multicast ? "Multicast" : "Broadcast");
    // Process names come from /proc: shown as they are, never as markup.
    const QString holder = problem.holderKnown ? QStringLiteral("%1 (pid %2)")
                                                     .arg(QString::fromStdString(problem.holder.name))
                                                     .arg(problem.holder.pid)
                                               : CaptionText(table, "Another Program");
    // The order of this list is a contract with the caption files: %1 address or port, %2 error,
    // %3 protocol, %4 holder, %5 executable. A sentence may leave some out or use them in another
    // order.
    return Fill(CaptionText(table, key), {where, QString::fromStdString(problem.error), protocol, holder,
                                          QString::fromStdString(problem.executable)});
}
