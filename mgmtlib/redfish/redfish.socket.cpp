#include "redfish.socket.h"

#include <unistd.h>

namespace zksrv {

NetSocket::~NetSocket()
{
    // Close is virtual, but a derived part is gone by now: the base's runs.
    NetSocket::Close();
}

void NetSocket::Close()
{
    if (m_Socket != -1) {
        ::close(m_Socket);
        m_Socket = -1;
    }
}

} // namespace zksrv
