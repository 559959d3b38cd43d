#include "SearchDeviceMultiCommandThread.h"

CSearchDeviceMultiCommandThead::~CSearchDeviceMultiCommandThead() = default;
