/*
 * Collects the cells row by row and leaves the alignment to FormatTextColumns.
 */
#include "DeviceTable.h"

#include "DeviceListing.h"
#include "NetworkText.h"
#include "TextColumns.h"

std::string FormatDeviceTable(const DeviceListing& listing, bool markMakers, bool legend)
{
    // Checked before the header is built, so an empty list never prints a lone heading.
    if (listing.empty())
        return std::string();
    std::vector<TextRow> rows;
    TextRow header{"Host name", "IP address", "Device type"};
    // The blank heading gives the header as many cells as the marked rows.
    if (markMakers)
        header.push_back("");
    if (legend)
        rows.push_back(header);
    for (const ListedDevice& device : listing) {
        TextRow row{NetworkFieldText(device.record.host), NetworkFieldText(device.record.ip),
                    NetworkFieldText(device.record.product)};
        if (markMakers)
            row.push_back(RowMark(device));
        rows.push_back(row);
    }

    return FormatTextColumns(rows);
}
