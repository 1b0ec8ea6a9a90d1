// A hostile matrix for the flood benchmarks: junk at a steady rate on a pseudo-terminal or a TCP
// connection, or discovery answers as datagrams, all on loopback. Reads and drops what it is sent.
// Prints "sent N bytes D datagrams in S s" when done.
//   flood_peer pty LINK BYTES_PER_S SECONDS [TICK_MS]  (LINK: the COMn entry to create; the bytes
//       of each TICK_MS, default 1, in one write: a UART's receive FIFO hands on about a dozen bytes
//       at a time at 115200 baud, a USB adapter what its latency timer gathered)
//   flood_peer tcp PORT BYTES_PER_S SECONDS     (listens on 127.0.0.1:PORT, one connection)
//   flood_peer udp PORT ANSWERS_PER_S SECONDS   (answers to 127.0.0.1:PORT)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t rng = 0x9E3779B97F4A7C15ull;
std::uint8_t randomByte() {
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return static_cast<std::uint8_t>(rng >> 24);
}

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "flood_peer: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

void drain(int fd) {
    std::array<char, 4096> sink{};
    while (::read(fd, sink.data(), sink.size()) > 0) {
    }
}

// Writes `rate` units a second in ticks of `tickMs`, by `send(count)`, for `seconds`.
template <typename Send>
void paced(double rate, double seconds, int tickMs, int fdToDrain, Send send) {
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    double owed = 0;
    auto next = start;
    while (Clock::now() < end) {
        next += std::chrono::milliseconds(tickMs);
        std::this_thread::sleep_until(next);
        owed += rate * tickMs / 1000.0;
        const auto whole = static_cast<long>(owed);
        owed -= static_cast<double>(whole);
        if (whole > 0) send(whole);
        if (fdToDrain >= 0) drain(fdToDrain);
    }
}

// Writes all of `n` junk bytes, waiting while the reader is behind (a line never drops bytes).
void writeJunk(int fd, long n, long& total) {
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(n));
    for (auto& b : buf) b = randomByte();
    std::size_t off = 0;
    while (off < buf.size()) {
        const ssize_t w = ::write(fd, buf.data() + off, buf.size() - off);
        if (w > 0) {
            off += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR) die("write");
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
    total += n;
}

int runPty(const char* link, double rate, double seconds, int tickMs) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) die("posix_openpt");
    const char* name = ::ptsname(master);
    // Raw on the program's side, as a serial line is; the slave stays open so a reopen finds it.
    const int slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) die("open slave");
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::unlink(link);
    if (::symlink(name, link) != 0) die("symlink");
    long total = 0;
    paced(rate, seconds, tickMs, master, [&](long n) { writeJunk(master, n, total); });
    std::printf("sent %ld bytes 0 datagrams in %.1f s\n", total, seconds);
    ::unlink(link);
    return 0;
}

int runTcp(int port, double rate, double seconds) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) die("socket");
    const int on = 1;
    ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) die("bind");
    if (::listen(server, 1) != 0) die("listen");
    std::printf("listening\n");
    std::fflush(stdout);
    const int conn = ::accept(server, nullptr, nullptr);
    if (conn < 0) die("accept");
    ::fcntl(conn, F_SETFL, ::fcntl(conn, F_GETFL) | O_NONBLOCK);
    long total = 0;
    paced(rate, seconds, 10, conn, [&](long n) { writeJunk(conn, n, total); });
    std::printf("sent %ld bytes 0 datagrams in %.1f s\n", total, seconds);
    return 0;
}

int runUdp(int port, double rate, double seconds) {
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) die("socket");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A matrix's answer: MAC, address 127.0.0.1, the two markers; 100 matrices in turn, so both
    // the repeated answers and the bound of the found list are exercised.
    std::array<std::uint8_t, 50> answer{};
    long datagrams = 0, total = 0;
    paced(rate, seconds, 1, -1, [&](long n) {
        for (long i = 0; i < n; ++i) {
            const auto which = static_cast<std::uint8_t>(datagrams % 100);
            const std::uint8_t mac[6] = {0x00, 0x1C, 0x91, 0x00, 0x00, which};
            std::memcpy(answer.data(), mac, 6);
            const std::uint8_t ip[4] = {127, 0, 0, 1};
            std::memcpy(answer.data() + 6, ip, 4);
            answer[18] = 0x77;
            answer[19] = 0x88;
            if (::sendto(sock, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0) {
                ++datagrams;
                total += static_cast<long>(answer.size());
            }
        }
    });
    std::printf("sent %ld bytes %ld datagrams in %.1f s\n", total, datagrams, seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: flood_peer pty|tcp|udp LINK|PORT RATE SECONDS [TICK_MS]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const double rate = std::atof(argv[3]);
    const double seconds = std::atof(argv[4]);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (mode == "pty") return runPty(argv[2], rate, seconds, argc > 5 ? std::max(1, std::atoi(argv[5])) : 1);
    if (mode == "tcp") return runTcp(std::atoi(argv[2]), rate, seconds);
    if (mode == "udp") return runUdp(std::atoi(argv[2]), rate, seconds);
    std::fprintf(stderr, "flood_peer: unknown mode %s\n", argv[1]);
    return 2;
}
