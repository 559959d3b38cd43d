// The metadata exchange's transport: one HTTP POST of a SOAP request to a
// device's transport address, on the caller's io_context, bounded in time
// and in the size of what comes back.
#pragma once

#include "WsdMessage.h"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <string>

namespace wsd {

// Connect, request and answer together, at most.
inline constexpr std::chrono::milliseconds kFetchTimeLimit{2000};

// done(true, body) with a 200 answer's body; done(false, reason) otherwise.
// Called once, on the io_context's thread.
using FetchDone = std::function<void(bool ok, const std::string& bodyOrReason)>;

void PostSoap(boost::asio::io_context& io, const XAddr& to, std::string request, FetchDone done,
              std::chrono::milliseconds limit = kFetchTimeLimit);

} // namespace wsd
