/*
 * Paints list rows as a check box followed by text on a coloured field, and sets their height. The
 * colour comes from the legend label for the school number stored in the item; rows without a
 * school colour use the palette's ordinary or selection colours. FillColor settles the background
 * and TextColor builds on it, so the two always agree, and paint draws from both.
 */
#include "ui/SpellItemDelegate.h"

#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QPainter>

#include "ui/Contrast.h"

namespace q4::ui {

TSpellItemDelegate::TSpellItemDelegate(const std::array<const QLabel*, kColouredSchools>& legend, int itemHeight,
                                       QObject* parent)
    : QStyledItemDelegate(parent), legend_(legend), itemHeight_(itemHeight) {}

QColor TSpellItemDelegate::SchoolColor(int school) const {
    // An invalid colour means "no school colour", which the callers test with isValid(). The
    // label's palette is read on each call, so a change to the legend shows at the next paint.
    if (school < 0 || school >= kColouredSchools || legend_[static_cast<std::size_t>(school)] == nullptr) return {};
    return legend_[static_cast<std::size_t>(school)]->palette().color(QPalette::Window);
}

QSize TSpellItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The font's height wins when it is larger, so big fonts are not cut off: with an itemHeight_
    // of 16 and a font 20 high, the row is 20 high.
    return {QStyledItemDelegate::sizeHint(option, index).width(), std::max(itemHeight_, option.fontMetrics.height())};
}

namespace {

// Only Normal and Disabled are told apart, so a selection does not change its colours when the
// window becomes inactive.
QPalette::ColorGroup GroupOf(const QStyleOptionViewItem& option) {
    return (option.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
}

bool IsSelected(const QStyleOptionViewItem& option) { return (option.state & QStyle::State_Selected) != 0; }

}  // namespace

QColor TSpellItemDelegate::FillColor(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // An item with no data for this role reads as 0, which is a valid school. A row meant to have
    // no colour needs a number outside the range, such as -1.
    const QColor school = SchoolColor(index.data(kSchoolRole).toInt());
    if (school.isValid() && GroupOf(option) == QPalette::Disabled) {
        // On a disabled page the school colours fade halfway into the
        // window's colour, as disabled controls do, and stay recognisable.
        const QColor window = option.palette.color(QPalette::Disabled, QPalette::Window);
        // The plain average of each channel: a red of 1.0 over a window red of 0.5 gives 0.75.
        return QColor::fromRgbF((school.redF() + window.redF()) / 2, (school.greenF() + window.greenF()) / 2,
                                (school.blueF() + window.blueF()) / 2);
    }
    if (school.isValid()) return school;
    return option.palette.color(GroupOf(option), IsSelected(option) ? QPalette::Highlight : QPalette::Base);
}

QColor TSpellItemDelegate::TextColor(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Measured against the fill, not the pure school colour, so that the text also suits the faded
    // colour of a disabled page.
    if (SchoolColor(index.data(kSchoolRole).toInt()).isValid()) return ReadableTextColor(FillColor(option, index));
    return option.palette.color(GroupOf(option), IsSelected(option) ? QPalette::HighlightedText : QPalette::Text);
}

void TSpellItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    // Fills in the text, font and check state from the index. The calls below need them, so this
    // comes first.
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const QPalette::ColorGroup group = GroupOf(opt);

    // The check box where the style (and so the click test) places it.
    const QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    QRect rect = opt.rect;
    // right() is the last column inside the check box, so +2 leaves a gap of one pixel: a box over
    // columns 0 to 12 puts the text field at 14.
    rect.setLeft(check.right() + 2);

    const QColor fill = FillColor(opt, index);
    const QColor text = TextColor(opt, index);

    painter->save();
    // The whole row gets the base colour first, so the part around the check box stays plain even
    // when the row is selected.
    painter->fillRect(opt.rect, opt.palette.brush(group, QPalette::Base));
    painter->fillRect(rect, fill);

    QStyleOptionViewItem box(opt);
    box.rect = check;
    // Focus is shown around the text field further down, not on the check box.
    box.state = box.state & ~QStyle::State_HasFocus;
    box.state |= opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);

    painter->setFont(opt.font);
    painter->setPen(text);
    // The text starts one pixel inside the field, and the width given for eliding is one less to
    // match.
    painter->drawText(rect.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, rect.width() - 1));

    // A selected spell keeps its school colour; a frame marks it.
    if (IsSelected(opt) && SchoolColor(index.data(kSchoolRole).toInt()).isValid()) {
        painter->setPen(text);
        painter->setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom edges just outside the rectangle given; the
        // -1 keeps them within the field.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
    if ((opt.state & QStyle::State_HasFocus) != 0) {
        QStyleOptionFocusRect focus;
        // Copies only the fields that all style options share, such as state and palette; rect and
        // backgroundColor are set separately.
        focus.QStyleOption::operator=(opt);
        focus.rect = rect;
        // Some styles leave out the focus frame unless this flag says that the keyboard moved the
        // focus.
        focus.state |= QStyle::State_KeyboardFocusChange;
        focus.backgroundColor = fill;
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}

}  // namespace q4::ui
