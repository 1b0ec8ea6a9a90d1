#pragma once

#include <QAbstractButton>
#include <QIcon>

namespace tessaroute::skin {

// A picture button without caption: one picture normally, another while the mouse is over it.
// Its tooltip is also its accessible name.
class IconButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit IconButton(QWidget* parent = nullptr);
    void setPictures(const QString& normal, const QString& hover);
    void setToolTipAndName(const QString& text);
    void setHoverBackground(const QColor& colour) { hoverBackground_ = colour; }
    QSize sizeHint() const override { return {26, 24}; }
    bool hovered() const { return underMouse(); }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    QIcon normal_;
    QIcon hover_;
    QColor hoverBackground_;
};

}  // namespace tessaroute::skin
