#pragma once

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
    }

    // The page's own wish, not QScrollArea's cap of a few dozen lines.
    [[nodiscard]] QSize sizeHint() const override { return widget()->sizeHint(); }
};

}  // namespace q4::ui
