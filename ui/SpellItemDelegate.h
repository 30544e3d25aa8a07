#pragma once

#include <array>

#include <QStyledItemDelegate>

class QLabel;

namespace q4::ui {

// The item data role that holds a spell item's school (0 Life, 1 Order,
// 2 Death, 3 Chaos, 4 Nature, 9 none).
inline constexpr int kSchoolRole = Qt::UserRole + 1;
inline constexpr int kColouredSchools = 5;

// Draws a spell item of the Hero Magic list: the check box as the style
// draws it, then the rest of the item filled with its school's colour (the
// background colour of the school's legend label) and the item's text on it.
// A spell without a coloured school keeps the list's own background, or the
// selection colour when selected; a selected spell of a school keeps its
// colour, and a frame in its text colour and the focus frame show the
// selection. Items are at least itemHeight high, more when the font needs it.
class TSpellItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    // legend[s] is the label whose background colour is school s's colour.
    TSpellItemDelegate(const std::array<const QLabel*, kColouredSchools>& legend, int itemHeight,
                       QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The fill colour of an item of school when not selected; invalid for a
    // school without colour.
    [[nodiscard]] QColor SchoolColor(int school) const;
    // The colours an item is drawn in: its fill, and its text, which on a
    // school colour is black or white, whichever reads better, in every
    // palette and state (a disabled list too: the colours stay readable).
    [[nodiscard]] QColor FillColor(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    [[nodiscard]] QColor TextColor(const QStyleOptionViewItem& option, const QModelIndex& index) const;

private:
    std::array<const QLabel*, kColouredSchools> legend_;
    int itemHeight_;
};

}  // namespace q4::ui
