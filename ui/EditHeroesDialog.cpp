/*
 * Builds a form in which each control starts in a state meaning "leave as it is", and collects
 * only the controls that were moved away from it. The constructor creates the controls from the
 * field tables and the session's spells; Edits walks the same tables and reads the controls back
 * into a THeroEdits. The dialog changes no hero itself and keeps no reference to the session.
 */
#include "ui/EditHeroesDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "model/EditingSession.h"
#include "model/HeroFieldTable.h"
#include "model/SpellCatalogue.h"
#include "ui/TextConversion.h"

namespace q4::ui {

namespace {

constexpr int kSpellNumberRole = Qt::UserRole;
constexpr int kSkillColumns = 3;

// A box whose first item leaves the field as it is; item i + 1 is the
// choice's pair i.
QComboBox* ChoiceBox(const QString& name, std::span<const TNamedValue> values, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItem(QStringLiteral("(unchanged)"));
    for (const TNamedValue& value : values) box->addItem(FromSaveText(value.Name));
    return box;
}

}  // namespace

TEditHeroesDialog::TEditHeroesDialog(const TEditingSession& session, int heroCount, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("EditHeroesDialog"));
    setWindowTitle(QStringLiteral("Edit %1 Selected Heroes").arg(heroCount));

    auto* fields = new QGroupBox(QStringLiteral("Hero"), this);
    auto* form = new QFormLayout(fields);
    for (const THeroField& field : kHeroNumbers) {
        auto* edit = new QLineEdit(fields);
        edit->setObjectName(QStringLiteral("Edit") + QString::fromLatin1(field.Key.data(), static_cast<qsizetype>(field.Key.size())));
        edit->setPlaceholderText(QStringLiteral("unchanged"));
        // The pointer is stored under the field's own Number, not its position in the table, and
        // Edits looks it up in the same way.
        numbers_[field.Number] = edit;
        form->addRow(FromSaveText(field.Label) + QLatin1Char(':'), edit);
    }
    for (const THeroField& field : kHeroChoices) {
        QComboBox* box = ChoiceBox(QStringLiteral("Edit") + FromSaveText(field.Key), field.Values, fields);
        choices_[field.Choice] = box;
        form->addRow(FromSaveText(field.Label) + QLatin1Char(':'), box);
    }

    auto* skills = new QGroupBox(QStringLiteral("Skills"), this);
    auto* grid = new QGridLayout(skills);
    for (std::size_t s = 0; s < kSkillCount; ++s) {
        QComboBox* box = ChoiceBox(QStringLiteral("EditSkill%1").arg(s + 1), kSkillsField.Values, skills);
        skills_[s] = box;
        // Each skill takes two grid columns, the label and then its box. For s = 7 the row is 7 /
        // 3 = 2 and the column is 7 % 3 * 2 = 2, so the box goes in column 3.
        const int row = static_cast<int>(s) / kSkillColumns, column = static_cast<int>(s) % kSkillColumns * 2;
        auto* label = new QLabel(FromSaveText(kSkillsField.ItemNames[s]), skills);
        label->setBuddy(box);
        grid->addWidget(label, row, column);
        grid->addWidget(box, row, column + 1);
    }

    auto* magic = new QGroupBox(QStringLiteral("Spells: checked to learn, cleared to forget"), this);
    auto* magicLayout = new QVBoxLayout(magic);
    spells_ = new QListWidget(magic);
    spells_->setObjectName(QStringLiteral("EditSpells"));
    for (const TSpellRecord& spell : session.Spells()) {
        auto* item = new QListWidgetItem(FromSaveText(SpellItemText(spell)), spells_);
        // The user-tristate flag lets the player bring a spell back to the half-set state after
        // checking or clearing it; without it, clicks would switch only between checked and
        // cleared.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
        // Half set is the starting state, so a spell that is not touched ends up in neither Learn
        // nor Forget.
        item->setCheckState(Qt::PartiallyChecked);
        // The spell's number travels with its row, so Edits does not depend on the order of the
        // list.
        item->setData(kSpellNumberRole, spell.Number);
    }
    magicLayout->addWidget(spells_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("EditHeroesButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* left = new QVBoxLayout;
    left->addWidget(fields);
    left->addWidget(magic, 1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addWidget(skills);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(buttons);
}

// Can be called at any time, since it only reads the controls. Untouched controls leave no trace
// in the result.
THeroEdits TEditHeroesDialog::Edits() const {
    THeroEdits edits;
    for (const THeroField& field : kHeroNumbers) {
        const QString text = numbers_[field.Number]->text().trimmed();
        // The trimmed text is passed on without being parsed, so input that is not a number
        // reaches the result too; a field holding only spaces counts as unchanged.
        if (!text.isEmpty()) edits.Numbers[field.Number] = text.toStdString();
    }
    // Item 0 is "(unchanged)", so the box is one ahead of the field's values: box index 3 stands
    // for value 2. The test for above 0 also skips -1, which Qt returns when nothing is selected.
    for (const THeroField& field : kHeroChoices)
        if (const int index = choices_[field.Choice]->currentIndex(); index > 0) edits.Choices[field.Choice] = index - 1;
    // Skill boxes have the same leading item, so the same shift by one applies.
    for (std::size_t s = 0; s < kSkillCount; ++s)
        if (const int index = skills_[s]->currentIndex(); index > 0) edits.SkillItems[s] = index - 1;
    for (int row = 0; row < spells_->count(); ++row) {
        const QListWidgetItem* item = spells_->item(row);
        const std::int32_t number = item->data(kSpellNumberRole).toInt();
        // A spell goes into at most one of the two sets, and a half-set one matches neither
        // branch.
        if (item->checkState() == Qt::Checked) edits.Learn.insert(number);
        else if (item->checkState() == Qt::Unchecked) edits.Forget.insert(number);
    }
    return edits;
}

}  // namespace q4::ui
