// What the front end lists: the registry's devices in its order, then (with
// --all) the other makers' devices.
#pragma once

#include "ListedDevice.h"

DeviceListing CollectDevices(bool withOtherMakers);
