#include "ui/SpellItemDelegate.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>

namespace q4::ui {

TSpellItemDelegate::TSpellItemDelegate(const std::array<const QLabel*, kColouredSchools>& legend, int itemHeight,
                                       QObject* parent)
    : QStyledItemDelegate(parent), legend_(legend), itemHeight_(itemHeight) {}

QColor TSpellItemDelegate::SchoolColor(int school) const {
    if (school < 0 || school >= kColouredSchools || legend_[static_cast<std::size_t>(school)] == nullptr) return {};
    return legend_[static_cast<std::size_t>(school)]->palette().color(QPalette::Window);
}

QSize TSpellItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return {QStyledItemDelegate::sizeHint(option, index).width(), itemHeight_};
}

void TSpellItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;

    // The check box where the style (and so the click test) places it.
    const QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    QRect rect = opt.rect;
    rect.setLeft(check.right() + 2);

    QColor fill = SchoolColor(index.data(kSchoolRole).toInt());
    if (!fill.isValid()) fill = opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);

    painter->save();
    painter->fillRect(opt.rect, opt.palette.brush(group, QPalette::Base));
    painter->fillRect(rect, fill);

    QStyleOptionViewItem box(opt);
    box.rect = check;
    box.state = box.state & ~QStyle::State_HasFocus;
    box.state |= opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);

    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(rect.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, rect.width() - 1));

    if ((opt.state & QStyle::State_HasFocus) != 0) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = rect;
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = fill;
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}

}  // namespace q4::ui
