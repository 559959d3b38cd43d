/*
 * Runs the preflight check, logs and keeps the problems that concern the user, and words them on
 * request. Keeping problems instead of finished texts lets lines() be called again with another
 * table.
 */
#include "ReadinessCheck.h"

#include "DiagnosticLog.h"
#include "ReadinessText.h"

#include <unistd.h>

void ReadinessCheck::check()
{
    for (nasscout::ReadinessProblem& problem : nasscout::CheckSearchReadinessProblems()) {
        // A port this process holds is the library's own, started by an earlier window.
        if (problem.kind == nasscout::ReadinessProblem::PortInUse && problem.holderKnown &&
            problem.holder.pid == int(getpid()))
            continue;
        DiagnosticLine(problem.line);
        // Moved last, because the log line above still reads the problem.
        m_problems.push_back(std::move(problem));
    }
}

QStringList ReadinessCheck::lines(const CaptionTable* table) const
{
    QStringList lines;
    for (const nasscout::ReadinessProblem& problem : m_problems)
        lines.append(ReadinessLine(problem, table));
    return lines;
}
