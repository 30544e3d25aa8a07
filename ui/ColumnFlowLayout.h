#pragma once

#include <QLayout>
#include <QList>

namespace q4::ui {

// Lays out items of one size in a grid, row by row, with as many columns as
// the width allows (at most maxColumns, at least one). On a narrow window the
// grid wraps into fewer, longer columns instead of being cut off; its height
// follows from its width (height for width), so a scroll area around it
// scrolls only when even one column is too long.
class TColumnFlowLayout final : public QLayout {
public:
    explicit TColumnFlowLayout(int maxColumns, QWidget* parent = nullptr);
    ~TColumnFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return static_cast<int>(items_.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;

    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // The number of columns that a width gives.
    [[nodiscard]] int ColumnsFor(int width) const;

private:
    [[nodiscard]] QSize CellSize() const;  // the largest item's wish
    [[nodiscard]] QSize GridSize(int columns) const;  // without the margins
    [[nodiscard]] int HorizontalGap() const;
    [[nodiscard]] int VerticalGap() const;

    QList<QLayoutItem*> items_;
    int maxColumns_;
};

}  // namespace q4::ui
