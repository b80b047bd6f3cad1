// Sockets of the network transport. No connection is ever made: the network
// transport refuses every operation, and these only own a descriptor.
#pragma once

namespace zksrv {

class NetSocket
{
public:
    NetSocket() = default;
    virtual ~NetSocket();
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;

    // Closes an open descriptor.
    virtual void Close();

protected:
    int m_Socket = -1;
};

class SecureSocket : public NetSocket
{
protected:
    bool m_Secured = false;
};

} // namespace zksrv
