// Rows of cells laid out in aligned columns, for the CLI's text tables.
#pragma once

#include <string>
#include <vector>

using TextRow = std::vector<std::string>;

// Each column as wide as its widest cell in terminal columns, two blanks
// between columns, one line a row; a line ends at its last non-blank.
std::string FormatTextColumns(const std::vector<TextRow>& rows);
