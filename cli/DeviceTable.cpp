#include "DeviceTable.h"

#include "Common/NetworkText.h"
#include "DisplayWidth.h"

#include <algorithm>
#include <vector>

namespace {

using Row = std::vector<std::string>;

void AppendRow(std::string& out, const Row& row, const std::vector<std::size_t>& widths)
{
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
        line += row[c];
        if (c + 1 < row.size())
            line.append(widths[c] - DisplayWidth(row[c]) + 2, ' ');
    }
    // An empty last cell leaves no blanks behind.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + '\n';
}

} // namespace

std::string FormatDeviceTable(const DeviceListing& listing, bool markMakers)
{
    if (listing.empty())
        return std::string();
    std::vector<Row> rows;
    Row header{"Host name", "IP address", "Device type"};
    if (markMakers)
        header.push_back("");
    rows.push_back(header);
    for (const ListedDevice& device : listing) {
        Row row{NetworkFieldText(device.record.host), NetworkFieldText(device.record.ip),
                NetworkFieldText(device.record.product)};
        if (markMakers)
            row.push_back(device.accepted ? "" : kOtherMakerMark);
        rows.push_back(row);
    }

    std::vector<std::size_t> widths(header.size(), 0);
    for (const Row& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));

    std::string out;
    for (const Row& row : rows)
        AppendRow(out, row, widths);
    return out;
}
