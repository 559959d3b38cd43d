// What the front end lists: the registry's devices and (with --all) the other
// makers' devices, sorted by address.
#pragma once

#include "ListedDevice.h"

DeviceListing CollectDevices(bool withOtherMakers);
