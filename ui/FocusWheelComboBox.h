#pragma once

#include <QComboBox>
#include <QWheelEvent>

namespace q4::ui {

// A drop-down list that the mouse wheel changes only while it has the focus.
// Without the focus the wheel passes on to the page, which scrolls, so that
// scrolling over a column of skill boxes never changes a hero silently.
class TFocusWheelComboBox final : public QComboBox {
public:
    explicit TFocusWheelComboBox(QWidget* parent = nullptr) : QComboBox(parent) {
        setFocusPolicy(Qt::StrongFocus);  // the wheel alone gives no focus
    }

protected:
    void wheelEvent(QWheelEvent* event) override {
        if (hasFocus())
            QComboBox::wheelEvent(event);
        else
            event->ignore();
    }
};

}  // namespace q4::ui
