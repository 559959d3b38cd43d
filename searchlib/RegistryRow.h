// One row of the registry as a front end lists it: the record, the list it is
// on and the sources that saw its address.
#pragma once

#include "DeviceRecord.h"
#include "DeviceSource.h"
#include "DeviceWebPage.h"

struct RegistryRow {
    deviceinfo record;
    bool accepted = true; // false: another maker, or a row of a standard protocol alone
    DeviceSources sources = kSourceVendor;
    DeviceWebPage web; // from a standard protocol that saw the address; empty: none
};
