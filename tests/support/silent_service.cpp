/*
 * Opens a loopback listening socket on a port the system picks. For Kind::Unreachable, it also
 * fills that socket's queue with a connection of its own. The port stays 0 unless every step
 * succeeded, and ok() reports that.
 */
#include "tests/support/silent_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

SilentServicePeer::SilentServicePeer(Kind kind) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // A queue of one: the filler takes it, and the system drops every later
    // connection attempt instead of completing it.
    const int backlog = kind == Kind::Unreachable ? 0 : 16;
    // The zeroed port in addr asks for an ephemeral port; getsockname writes the chosen port back
    // into addr, which the filler's connect then uses.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_fd, backlog) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    if (kind == Kind::Unreachable) {
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_filler < 0 || ::connect(m_filler, reinterpret_cast<sockaddr*>(&addr), len) != 0)
            return;
    }
    // Set last, so any earlier failure leaves m_port at 0 and ok() false.
    m_port = ntohs(addr.sin_port);
}

SilentServicePeer::~SilentServicePeer() {
    // Only descriptors that were opened (not -1) are closed.
    if (m_filler >= 0)
        ::close(m_filler);
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string SilentServicePeer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}
