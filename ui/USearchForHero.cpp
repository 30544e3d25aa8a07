#include "ui/USearchForHero.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "ui/EditorDialogs.h"

namespace q4::ui {

namespace {
constexpr int kClientWidth = 273, kClientHeight = 94, kNameBoxWidth = 257;
constexpr int kDesignedLeft = 469, kDesignedTop = 391;
}  // namespace

TFrmSearchForHero::TFrmSearchForHero(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmSearchForHero"));
    setWindowTitle(QStringLiteral(" Search For Hero"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    SearchForHeroED = new QComboBox(this);
    SearchForHeroED->setObjectName(QStringLiteral("SearchForHeroED"));
    SearchForHeroED->setEditable(true);
    // The history is kept by our own rule: pressing Enter must not insert,
    // and a typed name equal to an item must not select that item.
    SearchForHeroED->setInsertPolicy(QComboBox::NoInsert);
    SearchForHeroED->setDuplicatesEnabled(true);
    SearchForHeroED->setMaxVisibleItems(kHistorySize);
    SearchForHeroED->setAccessibleName(QStringLiteral("Hero name"));
    SearchForHeroED->lineEdit()->setAccessibleName(QStringLiteral("Hero name"));

    completions_ = new QStandardItemModel(this);
    completer_ = new QCompleter(completions_, this);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    // A name completes from any part of it: "Seven" offers "Mirelle of the
    // Seven Towers".
    completer_->setFilterMode(Qt::MatchContains);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    // On the line edit itself, not through the combo box: the combo box
    // would turn a taken completion into the history item of that name
    // (matched without regard to case) and so bypass the history rule.
    SearchForHeroED->lineEdit()->setCompleter(completer_);
    // Nor may the combo box, when Return is pressed or the field loses the
    // focus, swap the typed text for a history item that matches it without
    // regard to case: a typed name is inserted as typed.
    disconnect(SearchForHeroED->lineEdit(), &QLineEdit::editingFinished, SearchForHeroED, nullptr);
    disconnect(SearchForHeroED->lineEdit(), &QLineEdit::returnPressed, SearchForHeroED, nullptr);
    // Return while the completions are showing searches at once, instead of
    // only closing the list.
    completer_->popup()->installEventFilter(this);

    btnSearch = new QPushButton(QStringLiteral("Search"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnSearch->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnSearch, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects too

    // Picking from the list selects an item; typing (or taking a completion)
    // leaves the text without a selected item.
    connect(SearchForHeroED, &QComboBox::activated, this, [this](int index) { selected_ = index; });
    connect(SearchForHeroED->lineEdit(), &QLineEdit::textEdited, this, [this] { selected_ = -1; });
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, [this] { selected_ = -1; });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSearch);
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SearchForHeroED);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // The designed size, larger only where this system's fonts need more.
    SearchForHeroED->setMinimumWidth(kNameBoxWidth);
    setFixedSize(sizeHint().expandedTo(QSize(kClientWidth, kClientHeight)));
    move(kDesignedLeft, kDesignedTop);
}

int TFrmSearchForHero::Execute(TEditorDialogs& dialogs) {
    FormShow();
    return dialogs.RunModal(*this);
}

void TFrmSearchForHero::done(int result) {
    completer_->popup()->hide();
    QDialog::done(result);
}

bool TFrmSearchForHero::eventFilter(QObject* watched, QEvent* event) {
    if (watched == completer_->popup() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The list offers what the player meant: the completion chosen
            // with the arrow keys, or the only one there is ("Spire" means
            // the one hero whose name holds it), is taken as typed text.
            // With several and none chosen, the text is searched as typed.
            QModelIndex chosen = completer_->popup()->currentIndex();
            if (!chosen.isValid() && completer_->completionCount() == 1)
                chosen = completer_->completionModel()->index(0, 0);
            if (chosen.isValid()) {
                SearchForHeroED->lineEdit()->setText(chosen.data().toString());
                selected_ = -1;
            }
            completer_->popup()->hide();
            btnSearch->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmSearchForHero::FormShow() {
    if (SearchForHeroED->count() > 0) {
        SearchForHeroED->setCurrentIndex(0);
        selected_ = 0;
    } else {
        selected_ = -1;
    }
    SearchForHeroED->setFocus();
    SearchForHeroED->lineEdit()->selectAll();
}

QString TFrmSearchForHero::Text() const { return SearchForHeroED->currentText(); }

void TFrmSearchForHero::UpdateHistory(const QString& text) {
    if (selected_ < 0 || selected_ >= SearchForHeroED->count()) {
        SearchForHeroED->insertItem(0, text);
    } else if (selected_ > 0) {
        const QString kept = SearchForHeroED->itemText(selected_);
        SearchForHeroED->removeItem(selected_);
        SearchForHeroED->insertItem(0, kept);
    }
    while (SearchForHeroED->count() > kHistorySize) SearchForHeroED->removeItem(kHistorySize);
    // The field shows the name at the top, which is the name searched.
    SearchForHeroED->setCurrentIndex(0);
    selected_ = 0;
}

QStringList TFrmSearchForHero::History() const {
    QStringList names;
    for (int i = 0; i < SearchForHeroED->count(); ++i) names << SearchForHeroED->itemText(i);
    return names;
}

void TFrmSearchForHero::SetCompletions(const QStringList& names) {
    completions_->clear();
    for (const QString& name : names) {
        auto* item = new QStandardItem(name);
        item->setToolTip(name);  // the whole name where the list cuts a long one
        item->setEditable(false);
        completions_->appendRow(item);
    }
}

QStringList TFrmSearchForHero::Completions() const {
    QStringList names;
    for (int row = 0; row < completions_->rowCount(); ++row) names << completions_->item(row)->text();
    return names;
}

}  // namespace q4::ui
