#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <memory>

#include "general/GeneralPage.h"
#include "names/MatrixNames.h"
#include "page/PageWidget.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tessaroute {

// The "General" page as the main window hosts it: renders GeneralPage and forwards the clicks.
class GeneralPageWidget : public PageWidget {
    Q_OBJECT
  public:
    static constexpr int kWidthUnits = 328;
    static constexpr int kHeightUnits = 241;

    explicit GeneralPageWidget(GeneralPage& page, QWidget* parent = nullptr);
    ~GeneralPageWidget() override;

    Page& page() override { return page_; }
    // The port lines show the names of the matrix after their texts.
    void setNames(const MatrixNames& names);
    GeneralPage& logic() { return page_; }

  signals:
    // "Config..." was pressed: the network configuration takes over from here.
    void configRequested();

  private:
    void build();
    void render();
    void renderPortLines();
    void renderDeviceLine(QLabel* line, const QString& text, bool stale);
    void renderPortList();
    void renderMatrixIpList();
    void acceptTypedAddress();
    void renderSwitch(QCheckBox* box, bool known, bool checked);

    GeneralPage& page_;

    QRadioButton* comMode_ = nullptr;
    QRadioButton* tcpMode_ = nullptr;
    QGroupBox* comGroup_ = nullptr;
    QLabel* portLabel_ = nullptr;
    QComboBox* portList_ = nullptr;
    QLabel* comIcon_ = nullptr;
    QPushButton* comButton_ = nullptr;
    QGroupBox* tcpGroup_ = nullptr;
    QLabel* matrixIpLabel_ = nullptr;
    QComboBox* matrixIpList_ = nullptr;
    QLabel* tcpIcon_ = nullptr;
    QPushButton* tcpButton_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* configButton_ = nullptr;
    QCheckBox* beepBox_ = nullptr;
    QCheckBox* irBox_ = nullptr;
    std::array<QLabel*, GeneralPage::kLineCount> lines_{};
    // Each port's name, whole, in the gap under its line.
    std::array<QLabel*, GeneralPage::kLineCount> nameLines_{};
    MatrixNames names_;
    QLabel* deviceLine_ = nullptr;
    QLabel* versionLine_ = nullptr;

    // What the lists showed at the last render, so a render leaves them alone when nothing changed.
    std::vector<GeneralPage::PortEntry> shownPorts_;
    QStringList shownMatrixIps_;
    int shownMatrixIpSelection_ = -2;
    QString shownMatrixIpText_;
};

}  // namespace tessaroute
