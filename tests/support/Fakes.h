#pragma once

// Test doubles of the core interfaces: they record what the program sends and let a test inject
// what the matrix, the port or the socket would deliver.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/CommandFrame.h"
#include "link/DiscoverySocket.h"
#include "link/SerialPort.h"
#include "link/TcpLink.h"
#include "link/VirtualClock.h"
#include "page/AppContext.h"
#include "page/Files.h"
#include "page/Page.h"
#include "page/PageSet.h"
#include "shell/MainWindowLogic.h"
#include "shell/ProgramPages.h"
#include "support/Frames.h"

namespace tessaroute::testing {

class FakeSerialPort : public SerialPort {
  public:
    bool open(int portNumber, const SerialSettings& settings) override {
        ++openCalls;
        portNumber_ = portNumber;
        lastSettings = settings;
        open_ = presentPorts.count(portNumber) > 0;
        return open_;
    }
    void write(ByteView bytes) override {
        if (!open_) return;
        written.emplace_back(bytes.begin(), bytes.end());
        if (onWrite) onWrite(bytes);
    }
    void shutDown() override {
        if (open_) ++shutDowns;
        open_ = false;
    }
    bool isOpen() const override { return open_; }
    int portNumber() const override { return portNumber_; }

    // What the matrix sends, one byte at a time as the driver delivers it.
    void receive(ByteView bytes) {
        for (auto b : bytes) deliverByte(b, portNumber_);
    }
    void receive(const CommandFrame& frame) { receive(frame.view()); }
    void fail() {
        open_ = false;
        reportFailure();
    }
    std::vector<std::string> writtenHex() const {
        std::vector<std::string> out;
        for (auto& w : written) out.push_back(toHex(w));
        return out;
    }

    std::map<int, bool> presentPorts{{3, true}};
    std::vector<Bytes> written;
    // Sees every write, after it was recorded (a device model behind the port).
    std::function<void(ByteView)> onWrite;
    SerialSettings lastSettings;
    int openCalls = 0;
    int shutDowns = 0;

  private:
    bool open_ = false;
    int portNumber_ = 0;
};

class FakeSerialPortFactory : public SerialPortFactory {
  public:
    std::unique_ptr<SerialPort> create() override {
        auto port = std::make_unique<FakeSerialPort>();
        made.push_back(port.get());
        return port;
    }
    FakeSerialPort* last() const { return made.empty() ? nullptr : made.back(); }
    std::vector<FakeSerialPort*> made;
};

class FakeTcpLink : public TcpLink {
  public:
    void connectFor(TcpClient* client, const std::string& address, std::uint16_t port) override {
        client_ = client;
        connects.emplace_back(address, port);
        pending.clear();
        connected = false;
        attempting = true;
    }
    void disconnect() override {
        ++disconnects;
        connected = false;
        attempting = false;
        pending.clear();
    }
    void send(ByteView bytes) override {
        if (!connected) {
            ++sendsWhileDown;
            return;
        }
        sent.emplace_back(bytes.begin(), bytes.end());
        if (onSend) onSend(bytes);
    }
    Bytes read(std::size_t maxBytes = kReadSize) override {
        Bytes out;
        while (!pending.empty() && out.size() < maxBytes) {
            out.push_back(pending.front());
            pending.pop_front();
        }
        return out;
    }
    TcpClient* client() const override { return client_; }
    std::string failureText() const override { return failure; }

    // The matrix accepts (error 0) or refuses the connection. A socket closed meanwhile tells
    // nothing.
    void completeConnect(int error = 0) {
        if (!attempting) return;
        attempting = false;
        connected = error == 0;
        if (client_) client_->onSocketEvent(SocketEvent::Connect, error);
    }
    void peerCloses() {
        connected = false;
        if (client_) client_->onSocketEvent(SocketEvent::Close, 0);
    }
    // One read event carrying `bytes`.
    void receive(ByteView bytes) {
        pending.insert(pending.end(), bytes.begin(), bytes.end());
        if (client_) client_->onSocketEvent(SocketEvent::Read, 0);
    }
    void receive(const CommandFrame& frame) { receive(frame.view()); }
    std::string failure;  // the system's reason the fake reports
    std::vector<std::string> sentHex() const {
        std::vector<std::string> out;
        for (auto& s : sent) out.push_back(toHex(s));
        return out;
    }

    std::vector<std::pair<std::string, std::uint16_t>> connects;
    std::vector<Bytes> sent;
    // Sees every send on a connected socket (a device model behind the socket).
    std::function<void(ByteView)> onSend;
    std::deque<std::uint8_t> pending;
    bool connected = false;
    bool attempting = false;  // a connect awaits its outcome
    int disconnects = 0;
    int sendsWhileDown = 0;

  private:
    TcpClient* client_ = nullptr;
};

class FakeDiscoverySocket : public DiscoverySocket {
  public:
    void close() override {
        bound_ = false;
        datagrams.clear();
    }
    bool bind(std::uint16_t port) override {
        close();
        ++binds;
        bound_ = bindSucceeds;
        boundPort = port;
        return bound_;
    }
    bool broadcast(ByteView datagram, std::uint16_t port) override {
        broadcasts.emplace_back(Bytes(datagram.begin(), datagram.end()), port);
        return bound_;
    }
    Bytes read(std::size_t maxBytes = 1024) override {
        if (datagrams.empty()) return {};
        Bytes d = std::move(datagrams.front());
        datagrams.pop_front();
        if (d.size() > maxBytes) d.resize(maxBytes);
        return d;
    }
    bool isBound() const override { return bound_; }

    void receive(Bytes datagram) {
        if (!bound_) return;
        datagrams.push_back(std::move(datagram));
        readable();
    }

    bool bindSucceeds = true;
    int binds = 0;
    std::uint16_t boundPort = 0;
    std::vector<std::pair<Bytes, std::uint16_t>> broadcasts;
    std::deque<Bytes> datagrams;

  private:
    bool bound_ = false;
};

class FakePortProbe : public PortProbe {
  public:
    std::vector<PortInfo> presentPorts() override {
        ++probes;
        std::vector<PortInfo> out;
        for (int n : present) out.push_back({n, "/dev/fake" + std::to_string(n), ""});
        return out;
    }
    std::vector<int> present;
    int probes = 0;
};

class RecordingMainWindow : public MainWindowSink {
  public:
    void notify(Notification notification, int parameter) override {
        notifications.emplace_back(static_cast<int>(notification), parameter);
    }
    void outcome(const Outcome& outcome) override { outcomes.push_back(outcome); }
    std::vector<std::pair<int, int>> notifications;
    std::vector<Outcome> outcomes;
};

// Files in memory; the choosers answer at once with the path a test has set (nothing: cancelled).
class FakeFiles : public Files {
  public:
    void chooseFileToOpen(const std::string& filter, Answer answer) override {
        filters.push_back(filter);
        answer(openAnswer);
    }
    void choosePathToSave(const std::string& filter, Answer answer) override {
        filters.push_back(filter);
        answer(saveAnswer);
    }
    // As the platform reads: a refusal set for the path, a missing file, or one larger than the limit.
    FileRead read(const std::string& path, std::size_t maxBytes) override {
        limits[path] = maxBytes;
        if (reader) return reader(path, maxBytes);
        if (const auto it = refusals.find(path); it != refusals.end()) return it->second;
        const auto it = contents.find(path);
        if (it == contents.end()) return FileRead::refused(FileRead::Problem::Missing);
        if (it->second.size() > maxBytes) return FileRead::tooLarge(it->second.size());
        return FileRead::of(it->second);
    }
    bool write(const std::string& path, ByteView bytes) override {
        if (!writable) return false;
        contents[path] = Bytes(bytes.begin(), bytes.end());
        return true;
    }

    std::optional<std::string> openAnswer;
    std::optional<std::string> saveAnswer;
    std::map<std::string, Bytes> contents;
    std::map<std::string, FileRead> refusals;
    std::map<std::string, std::size_t> limits;  // the bound each path was last read with
    // Reads files for real (the platform's reader) instead of from `contents`.
    std::function<FileRead(const std::string&, std::size_t)> reader;
    std::vector<std::string> filters;
    bool writable = true;
};

// Settings in memory; a test stores what an earlier run would have left.
class FakeSettings : public Settings {
  public:
    std::optional<std::string> value(const std::string& key) const override {
        const auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void setValue(const std::string& key, const std::string& value) override { values[key] = value; }

    std::map<std::string, std::string> values;
};

// What every page test builds its page on: fakes for the links and the main window, the shared
// state and popups, and the page's timers on one virtual clock.
struct PageRig {
    // The page the rig is for is the active one: only that page acts on frames.
    explicit PageRig(PageId page = PageId::General) { state.activePage = page; }

    VirtualClock clock;
    LinkState state;
    FakeTcpLink tcp;
    Popups popups;
    RecordingMainWindow mainWindow;
    FakeSettings settings;
    FakeSerialPort serial;
    std::unique_ptr<Timers> timers = clock.create();

    PageServices services() { return PageServices{state, tcp, popups, mainWindow, settings}; }
};

// The link as the "General" page leaves it: serial on an open COM3, or TCP to 127.0.0.1 with the
// link up; without `linkReady`, not open yet.
inline void setLink(LinkState& state, LinkMode mode, bool linkReady) {
    state.mode = mode;
    if (mode == LinkMode::Serial) {
        state.comOpen = linkReady;
        state.comPortNumber = linkReady ? 3 : 0;
    } else {
        state.matrixAddress = "127.0.0.1";
        state.linkUp = linkReady;
    }
}

// A page rig on one link (setLink). `bindTcp` hands the connected socket to the page built on it.
struct LinkRig : PageRig {
    LinkRig(LinkMode mode, bool linkReady, PageId page) : PageRig(page) { setLink(state, mode, linkReady); }
    void bindTcp(Page& page) {
        if (!tcpMode() || !state.linkUp) return;
        page.link().connectTcp(&page);
        tcp.completeConnect(0);
    }

    bool tcpMode() const { return state.mode == LinkMode::Tcp; }
    void fromMatrix(const CommandFrame& frame) {
        if (tcpMode())
            tcp.receive(frame);
        else
            serial.receive(frame);
    }
    void fromMatrix(std::initializer_list<std::uint8_t> payload) { fromMatrix(CommandFrame::build(payload)); }
    // Bytes as they come off the link: whole frames, parts of them or junk.
    void bytesFromMatrix(ByteView bytes) {
        if (tcpMode())
            tcp.receive(bytes);
        else
            serial.receive(bytes);
    }

    // Everything the page put on the wire, in order.
    std::vector<std::string> wire() const { return tcpMode() ? tcp.sentHex() : serial.writtenHex(); }
    std::string lastSent() const {
        auto w = wire();
        return w.empty() ? std::string() : w.back();
    }
    std::size_t sentCount() const { return wire().size(); }
    // The parameters of every 1049 the page sent.
    std::vector<int> busyNotifications() const {
        std::vector<int> out;
        for (auto& [n, p] : mainWindow.notifications)
            if (n == static_cast<int>(Notification::PageBusy)) out.push_back(p);
        return out;
    }
};

// The application's collaborators on fakes and one virtual clock, with the main window's logic and
// the page set, for tests that build page widgets or the main window. Pages are built on first use
// from `entries` (the program's pages unless a test says otherwise); `traffic` sees their links.
struct AppRig {
    explicit AppRig(std::optional<PageSet::Entries> entries = std::nullopt, LinkTraffic* traffic = nullptr)
        : pages(ctx, entries ? std::move(*entries) : programPages(logic), traffic) {}

    VirtualClock clock;
    LinkState state;
    FakeTcpLink tcp;
    Popups popups;
    MainWindowLogic logic{state, popups, clock};
    FakeSerialPortFactory serialPorts;
    FakePortProbe probe;
    FakeDiscoverySocket discovery;
    FakeFiles files;
    FakeSettings settings;
    AppContext ctx{state, tcp, popups, logic, clock, serialPorts, probe, discovery, files, settings};
    PageSet pages;
};

// Frames back to back, as one TCP read may bring them.
inline Bytes joined(std::initializer_list<CommandFrame> frames) {
    Bytes out;
    for (const CommandFrame& f : frames) out.insert(out.end(), f.bytes().begin(), f.bytes().end());
    return out;
}

// The frame with its checksum byte off by `delta`: the 8-bit sum is no longer 0.
inline CommandFrame withBadChecksum(const CommandFrame& frame, std::uint8_t delta = 1) {
    CommandFrame::Array bytes = frame.bytes();
    bytes[12] = static_cast<std::uint8_t>(bytes[12] + delta);
    return CommandFrame(bytes);
}

}  // namespace tessaroute::testing
