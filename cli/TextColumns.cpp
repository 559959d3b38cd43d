/*
 * Goes over the rows twice, first for the column widths and then for the text, since a cell's
 * padding can depend on a later row.
 */
#include "TextColumns.h"

#include "DisplayWidth.h"

#include <algorithm>

std::string FormatTextColumns(const std::vector<TextRow>& rows)
{
    std::vector<std::size_t> widths;
    for (const TextRow& row : rows) {
        // Rows may differ in length: widths only grows.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
    std::string out;
    for (const TextRow& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // A cell 3 wide in a column 5 wide gets 4 blanks.
            if (c + 1 < row.size())
                line.append(widths[c] - DisplayWidth(row[c]) + 2, ' ');
        }
        // An empty last cell leaves no blanks behind.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + '\n';
    }
    return out;
}
