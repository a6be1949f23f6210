/*
 * Connects a datagram socket to the target, so the system gives it a source address, and reads
 * that address back; a failure at any step yields "N/A".
 */
#include "update/local_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::local_address {

std::string local_ipv4_address(const std::string& target, std::uint16_t port) {
    const std::string none = "N/A";
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    // inet_pton takes numeric addresses only: a host name makes it return 0, so no name lookup
    // ever happens here.
    if (inet_pton(AF_INET, target.c_str(), &peer.sin_addr) != 1) return none;

    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return none;
    std::string result = none;
    sockaddr_in local{};
    socklen_t len = sizeof(local);
    char text[INET_ADDRSTRLEN] = {};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 && local.sin_family == AF_INET &&
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text)) != nullptr) {
        result = text;
    }
    ::close(fd);
    return result;
}

}  // namespace orvane::local_address
