// Avahi's client library talks to the daemon through libdbus, which sets up
// its global locks the first time it is used. Two client threads (the
// publisher's and the source's) starting at once would both set them up:
// call this on the starting thread before a client thread starts.
#pragma once

void PrepareAvahiClientThreads();
