// One search straight to one device, for callers that hold the address as a
// number: a sweep sends one per address, and going through the text of
// SendMessageToAddress would write and read every address once more.
#pragma once

#include <boost/asio/ip/address_v4.hpp>

struct dhcppacket;

// What SendMessageToAddress does once its text is read: the broadcast worker's
// request to address:68 and the multicast worker's M-SEARCH to address:1900. A
// null packet sends the default request. Returns 0.
int SendSearchToAddress(const boost::asio::ip::address_v4& address, struct dhcppacket* pdhcp = nullptr);
