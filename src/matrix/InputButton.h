#pragma once

#include <QPushButton>

#include "names/PortSignal.h"

namespace tessaroute {

// A push-like input button whose check mark only the page logic sets: a click never toggles it.
class InputButton : public QPushButton {
    Q_OBJECT
  public:
    InputButton(int input, QWidget* parent = nullptr);
    int input() const { return input_; }
    // Asked for and waiting for the matrix's confirmation.
    void setPending(bool pending);
    // "Input 3: Laptop" as tooltip and description; empty: no name.
    void setName(const QString& caption);
    bool pending() const { return pending_; }
    // Lit for a route read before the link was lost: drawn muted.
    void setStale(bool stale);
    // The source on this input as the last port reading saw it; `said`: whether to tell it at all.
    void setSignal(PortSignal signal, bool said);
    PortSignal signal() const { return signal_; }
    QSize sizeHint() const override { return {26, 24}; }

  protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override;

  private:
    int input_;
    void describe();

    QString caption_;
    bool pending_ = false;
    bool stale_ = false;
    PortSignal signal_ = PortSignal::Unknown;
    bool signalSaid_ = false;
};

}  // namespace tessaroute
