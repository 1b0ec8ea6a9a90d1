/*
 * Keeps one QMessageBox in step with the shared state: a state change runs sync(), and the box's
 * finished signal closes the state again.
 */
#include "shell/MessageBoxWindow.h"

#include <QMessageBox>

namespace tessaroute {

MessageBoxWindow::MessageBoxWindow(MessageBoxState& state, QWidget* owner)
    : QObject(owner), state_(state), owner_(owner) {
    state_.setObserver([this] { sync(); });
    sync();
}

MessageBoxWindow::~MessageBoxWindow() {
    // The observer's lambda holds this object, so it is taken off before the object goes.
    state_.setObserver({});
    delete box_;
}

void MessageBoxWindow::sync() {
    if (!state_.shown()) {
        if (box_) box_->close();
        return;
    }
    if (box_) return;
    QWidget* parent = owner_ ? owner_->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), QString::fromStdString(state_.text()),
                                QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this] { state_.close(); });
    box_ = box;
    box->open();
}

}  // namespace tessaroute
