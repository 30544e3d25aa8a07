/*
 * Arranges the non-empty items in a grid of equal cells, each as large as the largest item needs.
 * ColumnsFor turns an outer width into a column count, GridSize turns a column count into a size,
 * and both heightForWidth and setGeometry start from ColumnsFor, so the height promised for a
 * width matches the rows then laid out.
 */
#include "ui/ColumnFlowLayout.h"

#include <algorithm>

#include <QStyle>
#include <QWidget>

namespace q4::ui {

namespace {
constexpr int kRowGap = 3;  // the skill boxes stand close together, as in the design
}

// A maximum below 1 is raised to 1, which keeps the clamp in ColumnsFor valid and the divisions by
// the column count away from zero.
TColumnFlowLayout::TColumnFlowLayout(int maxColumns, QWidget* parent)
    : QLayout(parent), maxColumns_(std::max(1, maxColumns)) {}

// The layout owns its items; takeAt returns null once the list is empty, which ends the loop.
TColumnFlowLayout::~TColumnFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void TColumnFlowLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* TColumnFlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

int TColumnFlowLayout::HorizontalGap() const {
    if (spacing() >= 0) return spacing();
    const QWidget* parent = parentWidget();
    return parent ? parent->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, parent) : 6;
}

int TColumnFlowLayout::VerticalGap() const { return kRowGap; }

QSize TColumnFlowLayout::CellSize() const {
    QSize cell(0, 0);
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) cell = cell.expandedTo(item->sizeHint().expandedTo(item->minimumSize()));
    return cell;
}

QSize TColumnFlowLayout::GridSize(int columns) const {
    const QSize cell = CellSize();
    const int shown = static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const QLayoutItem* item) {
        return !item->isEmpty();
    }));
    if (shown == 0) return {0, 0};
    columns = std::clamp(columns, 1, shown);
    // Rounds up, so a partly filled last row counts: 7 items in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const int rows = (shown + columns - 1) / columns;
    return {columns * cell.width() + (columns - 1) * HorizontalGap(), rows * cell.height() + (rows - 1) * VerticalGap()};
}

int TColumnFlowLayout::ColumnsFor(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    const int cell = CellSize().width();
    if (cell <= 0) return maxColumns_;
    // n columns need n cells but only n - 1 gaps, so one gap is added to the width before
    // dividing. With cells of 100 and gaps of 6, an inner width of 312 gives 318 / 106 = 3
    // columns, and 311 gives 2.
    return std::clamp((inner + HorizontalGap()) / (cell + HorizontalGap()), 1, maxColumns_);
}

int TColumnFlowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    return GridSize(ColumnsFor(width)).height() + margins.top() + margins.bottom();
}

QSize TColumnFlowLayout::sizeHint() const {
    const QMargins margins = contentsMargins();
    return GridSize(maxColumns_).grownBy(margins);
}

QSize TColumnFlowLayout::minimumSize() const {
    // One column wide; the height that width needs comes from heightForWidth.
    const QMargins margins = contentsMargins();
    return QSize(CellSize().width(), GridSize(maxColumns_).height()).grownBy(margins);
}

void TColumnFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    // Takes the outer width, because ColumnsFor removes the margins itself.
    const int columns = ColumnsFor(rect.width());
    const QSize cell = CellSize();
    // The spare width goes to the cells, so that the boxes line up with the
    // group's edges.
    const int width = columns > 0 ? (inner.width() - (columns - 1) * HorizontalGap()) / columns : cell.width();
    int index = 0;
    for (QLayoutItem* item : items_) {
        // Empty items, such as hidden widgets, do not advance index, so they leave no hole in the
        // grid.
        if (item->isEmpty()) continue;
        const int row = index / columns, column = index % columns;
        item->setGeometry(QRect(inner.left() + column * (width + HorizontalGap()),
                                inner.top() + row * (cell.height() + VerticalGap()), std::max(width, cell.width()),
                                cell.height()));
        ++index;
    }
}

}  // namespace q4::ui
