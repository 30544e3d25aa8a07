#pragma once

#include <QEvent>
#include <QScrollArea>

namespace q4::ui {

// Holds one page of the page control. At the window's minimum size a page
// that needs more room scrolls instead of being cut off; otherwise the page
// fills the tab and asks for the room it would like.
class TPageScroller final : public QScrollArea {
public:
    explicit TPageScroller(QWidget* page, QWidget* parent = nullptr) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setWidget(page);
        page->installEventFilter(this);
    }

    // The page's own wish, not QScrollArea's cap of a few dozen lines.
    [[nodiscard]] QSize sizeHint() const override { return widget()->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        Reconsider();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool handled = QScrollArea::eventFilter(watched, event);
        if (watched == widget() && event->type() == QEvent::LayoutRequest) Reconsider();
        return handled;
    }

private:
    // A page whose height follows its width (skills that wrap) is measured
    // at the width of the viewport as it is, so a vertical scroll bar, once
    // shown, would stay: the narrower page needs more height. Measured
    // again without it, it goes when the page fits.
    void Reconsider() {
        if (reconsidering_ || !widget()->hasHeightForWidth() || verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
            return;
        reconsidering_ = true;
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        reconsidering_ = false;
    }

    bool reconsidering_ = false;
};

}  // namespace q4::ui
