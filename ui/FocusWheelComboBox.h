#pragma once

#include <QComboBox>
#include <QWheelEvent>

namespace q4::ui {

// A drop-down list that the mouse wheel never changes while its list is
// closed, with the focus or without: the wheel passes on to the page, which
// scrolls, so that scrolling over a column of skill boxes never changes a
// hero silently. In the open list the wheel scrolls the list as usual.
class TFocusWheelComboBox final : public QComboBox {
public:
    explicit TFocusWheelComboBox(QWidget* parent = nullptr) : QComboBox(parent) {
        setFocusPolicy(Qt::StrongFocus);  // the wheel alone gives no focus
    }

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

}  // namespace q4::ui
