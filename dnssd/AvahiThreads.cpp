#include "AvahiThreads.h"

#include <dbus/dbus.h>

void PrepareAvahiClientThreads()
{
    // Safe to call any number of times; false only when out of memory, and
    // then the client fails to start on its own.
    (void)dbus_threads_init_default();
}
