#pragma once

// A server on loopback that takes connections (the system completes them
// from its backlog) and never says a word: what a hung database looks like
// from the client's side. port is 0 when no socket could be had.
class SilentServer
{
public:
    SilentServer();
    ~SilentServer();

    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};
