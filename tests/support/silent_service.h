#pragma once
// A messaging service that never answers, on 127.0.0.1 with an ephemeral port: it
// listens and never accepts. As Kind::Deaf a connection is made at once (the
// system takes it) and the request is written, but no answer ever comes; as
// Kind::Unreachable the listen queue is kept full, so a new connection is
// never made at all (its connect waits as for a host that drops packets).
#include <string>

class SilentServicePeer {
public:
    enum class Kind { Deaf, Unreachable };
    explicit SilentServicePeer(Kind kind = Kind::Deaf);
    ~SilentServicePeer();
    SilentServicePeer(const SilentServicePeer&) = delete;
    SilentServicePeer& operator=(const SilentServicePeer&) = delete;

    bool ok() const { return m_port != 0; }
    int port() const { return m_port; }
    // "http://127.0.0.1:<port><path>"
    std::string url(const std::string& path = "/webservice.asmx") const;

private:
    int m_fd = -1;
    int m_filler = -1;
    int m_port = 0;
};
