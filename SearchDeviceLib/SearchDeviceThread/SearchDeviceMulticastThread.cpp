#include "SearchDeviceMulticastThread.h"

CSearchDeviceMulticastThread::~CSearchDeviceMulticastThread() = default;
