#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "firmware/FirmwareMerger.h"
#include "firmware/FirmwareTimers.h"
#include "firmware/FirmwareUpgrader.h"
#include "link/CommandFrame.h"
#include "page/Files.h"
#include "page/Page.h"

namespace tessaroute {

// The "FW Upgrade" page: the firmware file and its check, the upgrade with its progress and
// "Messages", the device line, and the "Merge FW" panel's logic. Frames from the matrix go to the
// device line, to the standby rule or to the upgrader.
class FirmwarePage : public PageBase, private UpgradeHost {
  public:
    static constexpr int kNoticeTimer = firmware::kNoticeTimer;
    static constexpr const char* kFirmwareFilter = "Binary file(*.fw);;Binary file(*.BIN)";
    static constexpr const char* kMainImageFilter = "Binary file(*.bin)";
    static constexpr const char* kImageFilter = "Binary file(*)";
    static constexpr const char* kInvalidKey = "Invalid scramble key!";
    static constexpr const char* kCloseWarning =
        "A firmware upgrade is running. Closing now can leave the matrix without working firmware.";
    static constexpr int kVersionBoxes = 2;

    FirmwarePage(PageServices services, SerialPort& serial, Timers& timers, Files& files);

    // Page
    void onPageLabelClicked(PageId target) override;
    void takeOver() override;
    bool busy() const override { return upgrader_.running(); }
    std::string closeWarning() const override { return upgrader_.running() ? kCloseWarning : ""; }
    void releaseSerial() override;
    void onSocketEvent(SocketEvent event, int error) override;
    void onSerialByte(std::uint8_t byte, int portNumber) override;
    void onTimer(int id) override;

    // Controls.
    void openFileClicked();
    void upgradeClicked();
    void clearClicked();
    // The "Key" edit: the scramble key of the files to load and to merge, two hex digits.
    void setKeyText(const std::string& text);
    // The merge panel's "Open" of slot 0 to 3, and "Merge".
    void openImageClicked(std::size_t slot);
    void mergeClicked();

    // What the widget renders.
    const std::string& filePath() const { return filePath_; }
    // What the path box shows: the path of the loaded file, or the chosen file's name and why it
    // was refused.
    std::string pathBox() const;
    const std::string& fileRefusal() const { return fileRefusal_; }
    // The chosen path names no file that can be read (not there, not a regular file, not to be
    // opened), as opposed to a file refused by its size or its checks.
    bool fileUnreadable() const { return fileUnreadable_; }
    const std::string& deviceLine() const { return deviceLine_; }
    // Read before the link was lost: the matrix may since have another version, or be another.
    bool deviceLineStale() const { return deviceLineStale_; }
    const std::string& keyText() const { return keyText_; }
    bool keyValid() const { return keyValid_; }
    // Why the last open or merge was refused for the key, shown beside it until the key is typed
    // again ("" if it was not).
    const std::string& keyRefusal() const { return keyRefusal_; }
    std::uint8_t scrambleKey() const { return key_; }
    // Loading or replacing the image mid-upgrade would change what the next blocks carry.
    bool openEnabled() const { return !upgrader_.running(); }
    bool upgradeEnabled() const { return upgrader_.upgradeEnabled(); }
    int progressMaximum() const { return upgrader_.progressMaximum(); }
    int progressPosition() const { return upgrader_.progressPosition(); }
    const FirmwareMerger& merger() const { return merger_; }
    const std::string& versionBox(std::size_t slot, int box) const {
        return versionBoxes_.at(slot).at(static_cast<std::size_t>(box));
    }
    // Everything inserted into "Messages" since the last "Clear", in order.
    const std::string& messages() const { return messages_; }

    // State, for tests.
    const FirmwareUpgrader& upgrader() const { return upgrader_; }
    // "Upgrade" was pressed since the page was entered, even if refused: device answers are the
    // upgrade's from then on.
    bool upgradeAsked() const { return upgradeAsked_; }
    bool upgradeRepliesAllowed() const { return upgradeRepliesAllowed_; }
    bool querySent() const { return querySent_; }

    // Called after every change of what the widget renders.
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }
    // "Messages" is the widget's: it inserts each text at its caret and empties itself on "Clear".
    struct MessagesView {
        std::function<void(const std::string& text)> insert;
        std::function<void()> clear;
    };
    void setMessagesView(MessagesView view) { messagesView_ = std::move(view); }

    static CommandFrame statusQuery(std::uint8_t command);

  protected:
    // The upgrader ends itself on a lost link, with its own line, and rides out the close of the
    // link while the matrix reboots; the shared link-lost rule must not end it a second time.
    bool exchangeInFlight() const override { return false; }
    // Only the device line learns of a loss here: it is marked stale.
    void onLinkLost(LinkLoss loss) override;

  private:
    // UpgradeHost
    void sendFrame(const CommandFrame& frame) override;
    void sendRaw(ByteView bytes) override;
    void appendMessage(const std::string& line) override { insertMessage(line); }
    void showNotice(const std::string& text, int ms) override { PageBase::showNotice(text, ms); }
    bool noticeShowing() const override { return popups().notice.shown(); }
    void whenNoticeClosed(std::function<void()> then) override {
        popups().notice.whenClosed(std::move(then));
    }
    void showMessageBox(const std::string& text) override { popups().messageBox.show(text); }
    void notifyIdle() override;
    void upgradeChanged() override { changed(); }
    void upgradeEnded(OutcomeKind kind, const std::string& detail) override;

    void dispatchFrame(const CommandFrame& frame, LinkMode via);
    void onDeviceType(const CommandFrame& frame, LinkMode via);
    void onDeviceSize(const CommandFrame& frame, LinkMode via);
    void onVersion(const CommandFrame& frame, LinkMode via);
    void onStandby();
    void readTcp();
    void onTcpClosed();
    void reconnectForReboot();
    void onFirmwareChosen(const std::optional<std::string>& path);
    void loadFile();
    void refuseFile(const std::string& why);
    void onImageChosen(std::size_t slot, const std::optional<std::string>& path);
    void insertMessage(const std::string& text);
    void showFileError(const std::string& path);
    void changed();
    std::string& deviceText(LinkMode via) { return deviceTexts_[static_cast<std::size_t>(via)]; }

    // The device, size and version queries of the take-over, sent without a timer.
    enum DeviceQuery { kTypeAsked = 1, kSizeAsked, kVersionAsked };
    GuardedExchange deviceQueries_;

    Files& files_;
    FirmwareUpgrader upgrader_;
    FirmwareMerger merger_;

    bool upgradeAsked_ = false;
    bool upgradeRepliesAllowed_ = false;
    bool querySent_ = false;
    // The matrix closed the TCP link while it reboots: a fresh connection is on its way.
    bool reconnecting_ = false;
    // One reconnect between two queries of the reboot wait, however often the matrix closes.
    bool reconnectedSinceQuery_ = false;
    std::array<std::string, 2> deviceTexts_;
    std::string deviceLine_;
    bool deviceLineStale_ = false;
    std::string filePath_;
    std::string fileRefusal_;
    bool fileUnreadable_ = false;
    std::string keyText_;
    std::string keyRefusal_;
    std::uint8_t key_ = firmware::kScrambleKey;
    bool keyValid_ = true;
    std::string messages_;
    std::array<std::array<std::string, kVersionBoxes>, FirmwareMerger::kSlots> versionBoxes_{};

    std::function<void()> changeHandler_;
    MessagesView messagesView_;
};

}  // namespace tessaroute
