#include "ui/HeroPage.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "model/EditingSession.h"
#include "model/HeroRecord.h"
#include "ui/ColumnFlowLayout.h"
#include "ui/FocusWheelComboBox.h"
#include "model/HexText.h"
#include "ui/TextConversion.h"

namespace q4::ui {

namespace {

constexpr int kPrimarySkills = 9;      // HeroSkill1..9: one column
constexpr int kSecondaryColumns = 3;   // HeroSkill10..36: nine rows of three, fewer on a narrow window
const QString kSkillBoxPrefix = QStringLiteral("HeroSkill");

// The edit of each numeric field: its object name, its caption and where both
// stand in the head's grid (the caption at Column, the edit right of it).
struct TNumberControl {
    THeroNumber Field;
    const char* Name;
    const char* Caption;
    int Width;
    int Row, Column;
};
constexpr TNumberControl kNumberControls[] = {
    {THeroNumber::Level, "Hero1Level", "Level", 121, 0, 0},
    {THeroNumber::Experience, "Hero1Experience", "Experience", 121, 1, 0},
    {THeroNumber::SpellPoints, "Hero2SpellPoints", "Current Spell Points:", 73, 0, 5},
};
static_assert(std::size(kNumberControls) == kHeroNumberCount, "every numeric field has its edit");

// The drop-down list of each choice, placed like the numbers' edits.
struct TChoiceControl {
    THeroChoice Field;
    const char* Name;
    const char* Caption;
    int MinimumChars;
    int Row, Column;
};
constexpr TChoiceControl kChoiceControls[] = {
    {THeroChoice::Class, "Hero1Class", "Class:", 14, 0, 2},
};
static_assert(std::size(kChoiceControls) == kHeroChoiceCount, "every choice has its list");

const TNumberControl* ControlNamed(const QString& name) {
    for (const TNumberControl& control : kNumberControls)
        if (name == QLatin1String(control.Name)) return &control;
    return nullptr;
}

// A box as wide as its longest item, so that no level name is cut.
QComboBox* DropDownList(const QString& name, QWidget* parent) {
    auto* box = new TFocusWheelComboBox(parent);
    box->setObjectName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// A caption as a screen reader reads it: without the colon.
QString SpokenName(const char* caption) { return QString::fromLatin1(caption).remove(QLatin1Char(':')).trimmed(); }

QLineEdit* NumberEdit(const TNumberControl& control, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(control.Name));
    edit->setAccessibleName(SpokenName(control.Caption));
    // At least the designed width, wider where the font needs it.
    edit->setMinimumWidth(std::max(control.Width, edit->fontMetrics().horizontalAdvance(QStringLiteral("99999999999"))));
    edit->setMaximumWidth(edit->minimumWidth());
    return edit;
}

QString ChangeName(std::string_view field) { return FromSaveText(field) + QStringLiteral(" Change"); }

void WidenPopup(QComboBox* box) {
    box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + 24);
}

}  // namespace

THeroPage::THeroPage(TEditingSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    HeroName = new QGroupBox(QStringLiteral("HeroName"), this);
    HeroName->setObjectName(QStringLiteral("HeroName"));
    HeroPortrait = new QLabel(HeroName);
    HeroPortrait->setObjectName(QStringLiteral("HeroPortrait"));
    HeroOffset = new QLabel(QStringLiteral("HeroOffset"), HeroName);
    HeroOffset->setObjectName(QStringLiteral("HeroOffset"));
    HeroOffset->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* head = new QGridLayout(HeroName);
    // Reading order for the tab key: down each column, then the next column.
    std::vector<std::pair<std::pair<int, int>, QWidget*>> readingOrder;
    for (const TNumberControl& control : kNumberControls) {
        QLineEdit* edit = NumberEdit(control, HeroName);
        NumberEdits[control.Field] = edit;
        auto* caption = new QLabel(QString::fromLatin1(control.Caption), HeroName);
        caption->setBuddy(edit);  // a screen reader names the edit by it
        head->addWidget(caption, control.Row, control.Column);
        head->addWidget(edit, control.Row, control.Column + 1);
        readingOrder.push_back({{control.Column, control.Row}, edit});
    }
    for (const TChoiceControl& control : kChoiceControls) {
        const THeroField& field = ChoiceField(control.Field);
        QComboBox* box = DropDownList(QString::fromLatin1(control.Name), HeroName);
        box->setAccessibleName(FromSaveText(field.Label));
        box->setMinimumContentsLength(control.MinimumChars);
        for (const TNamedValue& value : field.Values) box->addItem(FromSaveText(value.Name));
        box->setCurrentIndex(-1);
        WidenPopup(box);
        ChoiceBoxes[control.Field] = box;
        auto* caption = new QLabel(QString::fromLatin1(control.Caption), HeroName);
        caption->setBuddy(box);
        head->addWidget(caption, control.Row, control.Column);
        head->addWidget(box, control.Row, control.Column + 1);
        readingOrder.push_back({{control.Column, control.Row}, box});
    }
    head->addWidget(new QLabel(QStringLiteral("Portrait:"), HeroName), 1, 2);
    head->addWidget(HeroPortrait, 1, 3);
    head->addWidget(HeroOffset, 1, 5, 1, 2);
    head->setColumnMinimumWidth(2, 12);
    head->setColumnStretch(4, 1);
    head->setHorizontalSpacing(8);

    auto* primary = new QGroupBox(QStringLiteral(" Primary Skills:  "), this);
    primary->setObjectName(QStringLiteral("GroupBox1"));
    auto* secondary = new QGroupBox(QStringLiteral(" Secondary Skills:  "), this);
    secondary->setObjectName(QStringLiteral("GroupBox2"));
    // The primary skills in one column; the secondary ones in rows of three
    // that wrap into fewer columns when the page is narrow.
    auto* primaryColumn = new TColumnFlowLayout(1, primary);
    auto* secondaryGrid = new TColumnFlowLayout(kSecondaryColumns, secondary);
    for (int n = 1; n <= kSkillCount; ++n) {
        const QString name = kSkillBoxPrefix + QString::number(n);
        if (n <= kPrimarySkills)
            primaryColumn->addWidget(DropDownList(name, primary));
        else
            secondaryGrid->addWidget(DropDownList(name, secondary));
    }

    auto* skills = new QHBoxLayout;
    skills->addWidget(primary, 0, Qt::AlignTop);
    skills->addWidget(secondary, 1, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(HeroName);
    layout->addLayout(skills);
    layout->addStretch(1);

    PrepareSkillBoxes();

    // The head's fields in reading order, then the skills.
    std::stable_sort(readingOrder.begin(), readingOrder.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QWidget*> order;
    for (const auto& entry : readingOrder) order.push_back(entry.second);
    order.insert(order.end(), HeroSkillBoxes.begin(), HeroSkillBoxes.end());
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    for (const THeroField& field : kHeroNumbers) {
        QLineEdit* edit = NumberEdits[field.Number];
        connect(edit, &QLineEdit::textChanged, this, [this, id = field.Number] { EditChanged(id); });
        edit->installEventFilter(this);
    }
    // A drop-down list changes only when the user picks an item; selecting
    // one from code raises no change.
    for (const THeroField& field : kHeroChoices) {
        connect(ChoiceBoxes[field.Choice], &QComboBox::activated, this,
                [this, id = field.Choice, label = field.Label](int index) {
                    session_.Values().Choices[id] = index;
                    Hero1LevelChange();
                    emit Edited(-1, ChangeName(label));
                });
    }
    for (int skill = 0; skill < kSkillCount; ++skill) {
        connect(HeroSkillBoxes[skill], &QComboBox::activated, this, [this, skill](int index) {
            session_.Values().SkillItems[skill] = index;
            Hero1LevelChange();
            emit Edited(-1, ChangeName(kSkillsField.ItemNames[static_cast<std::size_t>(skill)]));
        });
    }
}

void THeroPage::PrepareSkillBoxes() {
    // The boxes are found by name: the digits after "HeroSkill" are the
    // skill number + 1.
    for (QComboBox* box : findChildren<QComboBox*>()) {
        if (!box->objectName().startsWith(kSkillBoxPrefix)) continue;
        const int n = box->objectName().mid(kSkillBoxPrefix.size(), 2).toInt();
        if (n >= 1 && n <= kSkillCount) HeroSkillBoxes[n - 1] = box;
    }
    for (int skill = 0; skill < kSkillCount; ++skill) {
        QComboBox* box = HeroSkillBoxes[skill];
        const std::string_view name = kSkillsField.ItemNames[static_cast<std::size_t>(skill)];
        for (const TNamedValue& level : kSkillsField.Values)
            box->addItem(QLatin1Char(' ') + FromSaveText(name) + QStringLiteral(" -- ") + FromSaveText(level.Name));
        box->setCurrentIndex(0);
        box->setAccessibleName(FromSaveText(name));
        WidenPopup(box);
    }
}

void THeroPage::Hero1LevelChange() {
    if (!updating_) session_.MarkUnsaved();
}

QString THeroPage::InvalidReason(const QLineEdit& edit) {
    const TNumberControl* control = ControlNamed(edit.objectName());
    if (!control) return {};
    const std::optional<std::string> text = ToSaveText(edit.text());
    if (!text) return QStringLiteral("Only digits can be stored here");
    const std::optional<std::string> reason = CheckEditField(control->Field, *text);
    return reason ? FromSaveText(*reason) : QString();
}

void THeroPage::ShowValidity(QLineEdit* edit) {
    // An edit holding what its field cannot store is marked and says why;
    // the session refuses to write it (never as 0 or as its low bits). With
    // no hero loaded nothing is stored from the page: an empty field is
    // nothing to mark.
    const QString reason = session_.HeroLoaded() ? InvalidReason(*edit) : QString();
    const bool wasMarked = edit->property("invalid").toBool();
    edit->setToolTip(reason);
    edit->setProperty("invalid", !reason.isEmpty());
    // The marker is the field's own background tinted red, so the palette's
    // text colour stays readable on it, light or dark.
    if (reason.isEmpty()) {
        if (wasMarked) edit->setPalette(QPalette());
        return;
    }
    // Tinted from the palette the field inherits, never from its own marked
    // one: marking again must not redden it further.
    QPalette marked = edit->parentWidget() != nullptr ? edit->parentWidget()->palette() : edit->palette();
    const QColor base = marked.color(QPalette::Base);
    const QColor red(255, 0, 0);
    constexpr double kTint = 0.3;
    marked.setColor(QPalette::Base, QColor::fromRgbF(base.redF() + (red.redF() - base.redF()) * kTint,
                                                     base.greenF() * (1 - kTint), base.blueF() * (1 - kTint)));
    edit->setPalette(marked);
}

void THeroPage::EditChanged(THeroNumber field) {
    QLineEdit* edit = NumberEdits[field];
    ShowValidity(edit);
    if (updating_) return;
    session_.Values().Numbers[field] = ToSaveText(edit->text()).value_or(edit->text().toLatin1().toStdString());
    Hero1LevelChange();
    emit Edited(static_cast<int>(field) + 1, ChangeName(NumberField(field).Label));
}

bool THeroPage::eventFilter(QObject* watched, QEvent* event) {
    // Undo and redo belong to the window's history of hero edits, not to the
    // number fields' own.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void THeroPage::Refresh(bool resetCaptions, bool blank) {
    updating_ = true;
    const THeroValues& values = blank ? THeroValues{} : session_.Values();
    if (session_.HeroLoaded()) {
        const THeroAnchors& anchors = session_.Anchors();
        HeroName->setTitle(QLatin1Char(' ') + FromSaveText(anchors.CurHeroName) + QStringLiteral("  "));
        HeroOffset->setText(QStringLiteral("Offset: ") + FromSaveText(HeroOffsetText(anchors.HeroPos)));
        HeroPortrait->setText(FromSaveText(PortraitText(session_.LoadedHero().Portrait)));
    } else if (resetCaptions) {
        HeroName->setTitle(QStringLiteral(" -  "));
        HeroOffset->clear();
    }
    if (blank) HeroPortrait->clear();
    for (const THeroField& field : kHeroNumbers) {
        const QString text = FromSaveText(values.Numbers[field.Number]);
        if (NumberEdits[field.Number]->text() != text) NumberEdits[field.Number]->setText(text);
    }
    for (const THeroField& field : kHeroChoices)
        ChoiceBoxes[field.Choice]->setCurrentIndex(values.Choices[field.Choice].value_or(-1));
    for (int skill = 0; skill < kSkillCount; ++skill)
        HeroSkillBoxes[skill]->setCurrentIndex(blank ? -1 : values.SkillItems[skill].value_or(0));
    // A hero loaded or left changes what is marked, even where no text did.
    for (const THeroField& field : kHeroNumbers) ShowValidity(NumberEdits[field.Number]);
    updating_ = false;
}

void THeroPage::FocusField(const THeroField& field, int item) {
    QWidget* control = nullptr;
    switch (field.Kind) {
        case THeroFieldKind::Number: control = NumberEdits[field.Number]; break;
        case THeroFieldKind::Choice: control = ChoiceBoxes[field.Choice]; break;
        case THeroFieldKind::Skills:
            if (item >= 0 && item < kSkillCount) control = HeroSkillBoxes[static_cast<std::size_t>(item)];
            break;
        case THeroFieldKind::Fixed:
        case THeroFieldKind::Spells: break;
    }
    if (control == nullptr) return;
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

}  // namespace q4::ui
