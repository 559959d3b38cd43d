// The readiness lines in the window's language.
#pragma once

#include "ParseOperation.h"

#include "SearchPreflight.h"

#include <QString>

// From the caption table's sentence for the problem's kind; the problem's own
// English line when the table has no such sentence.
QString ReadinessLine(const nasscout::ReadinessProblem& problem, const CaptionTable* table);
