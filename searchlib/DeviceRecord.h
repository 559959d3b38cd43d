// The device record as the registry and the front ends see it: the 240-byte
// block the library hands to the result callback.
#pragma once

#include "Common/CommonStruct.h"
