/*
 * Posts one SOAP request over HTTP/1.1 and hands the outcome to a callback. PostSoap checks the
 * address, then an Exchange runs connect, write and read as a chain in which each handler starts
 * the next step. Once started, success and failure alike end in Finish, which closes the stream
 * and calls back. Nothing moves unless the caller runs the io_context.
 */
#include "WsdHttp.h"

#include "WsdXml.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <memory>
#include <optional>

namespace wsd {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

// Headers of an answer, at most.
const std::uint32_t kMaxHeaderBytes = 8 * 1024;

class Exchange : public std::enable_shared_from_this<Exchange> {
  public:
    Exchange(boost::asio::io_context& io, const XAddr& to, std::string request, FetchDone done)
        : m_stream(io), m_done(std::move(done))
    {
        // This overload throws on a malformed address; PostSoap has already parsed the same text.
        m_endpoint = tcp::endpoint(boost::asio::ip::make_address_v4(to.host), to.port);
        m_request.method(http::verb::post);
        m_request.target(to.target);
        m_request.version(11);
        m_request.set(http::field::host, to.host + ":" + std::to_string(to.port));
        m_request.set(http::field::content_type, "application/soap+xml");
        m_request.set(http::field::user_agent, "nasscout");
        m_request.set(http::field::connection, "close");
        m_request.body() = std::move(request);
        // Derives Content-Length from the body, so the body must be set first.
        m_request.prepare_payload();
        m_parser.emplace();
        m_parser->header_limit(kMaxHeaderBytes);
        m_parser->body_limit(kMaxMessageBytes);
    }

    // The limit is not renewed between steps: of 2000 ms, a connect taking 1500 leaves 500 for
    // sending and reading.
    void Start(std::chrono::milliseconds limit)
    {
        // One deadline for the whole exchange.
        m_stream.expires_after(limit);
        // The handlers' copies of self keep the stream, request and buffer alive after PostSoap
        // drops its own pointer.
        auto self = shared_from_this();
        m_stream.async_connect(m_endpoint, [self](beast::error_code connected) {
            if (connected)
                return self->Finish(false, "connect: " + connected.message());
            http::async_write(self->m_stream, self->m_request, [self](beast::error_code sent, std::size_t) {
                if (sent)
                    return self->Finish(false, "send: " + sent.message());
                http::async_read(self->m_stream, self->m_buffer, *self->m_parser,
                                 [self](beast::error_code read, std::size_t) { self->Read(read); });
            });
        });
    }

  private:
    void Read(beast::error_code ec)
    {
        if (ec)
            return Finish(false, "answer: " + ec.message());
        const auto& answer = m_parser->get();
        // Redirects are not followed: a 302 is reported as "answer: HTTP 302".
        if (answer.result() != http::status::ok)
            return Finish(false, "answer: HTTP " + std::to_string(answer.result_int()));
        Finish(true, answer.body());
    }

    void Finish(bool ok, const std::string& text)
    {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.close();
        // Taken out before the call, so a second Finish would find it empty.
        FetchDone done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done(ok, text);
    }

    beast::tcp_stream m_stream;
    tcp::endpoint m_endpoint;
    http::request<http::string_body> m_request;
    beast::flat_buffer m_buffer;
    std::optional<http::response_parser<http::string_body>> m_parser;
    FetchDone m_done;
};

} // namespace

void PostSoap(boost::asio::io_context& io, const XAddr& to, std::string request, FetchDone done,
              std::chrono::milliseconds limit)
{
    // Host names are refused, not resolved; done then runs before PostSoap returns.
    boost::system::error_code ec;
    boost::asio::ip::make_address_v4(to.host, ec);
    if (ec) {
        done(false, "not an IPv4 address");
        return;
    }
    std::make_shared<Exchange>(io, to, std::move(request), std::move(done))->Start(limit);
}

} // namespace wsd
