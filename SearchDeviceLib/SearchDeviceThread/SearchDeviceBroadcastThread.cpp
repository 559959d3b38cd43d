#include "SearchDeviceBroadcastThread.h"

CSearchDeviceBroadcastThread::~CSearchDeviceBroadcastThread() = default;
