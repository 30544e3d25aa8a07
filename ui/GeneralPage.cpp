/*
 * Lays out selectable labels for a save's general information and fills them from a TGeneralInfo.
 * Captions and values both come from the kGeneralFields table: the constructor looks a caption up
 * by member pointer, while Show finds the label by its object name. Those names are therefore
 * needed at run time, and a label renamed on one side is no longer filled, without any error.
 * Clear takes the same path as Show.
 */
#include "ui/GeneralPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/TextConversion.h"

namespace q4::ui {

namespace {

// The caption of the field that holds text, from the table of fields.
QString CaptionOf(std::string TGeneralInfo::*text) {
    for (const TGeneralField& field : kGeneralFields)
        if (field.Text == text) return QString::fromLatin1(field.Caption.data(), static_cast<qsizetype>(field.Caption.size()));
    // A member without a table entry gets an empty caption, so its value would stand beside a
    // blank label.
    return {};
}

QLabel* ValueLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // The values come from the save; with QLabel's default format, text that looks like HTML would
    // be rendered as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(120);
    return label;
}

}  // namespace

TGeneralPage::TGeneralPage(QWidget* parent) : QWidget(parent) {
    GSaveVersion = ValueLabel("GSaveVersion", this);
    auto* group = new QGroupBox(QStringLiteral(" Map Properties  "), this);
    GMapType = ValueLabel("GMapType", group);
    GMapPath = ValueLabel("GMapPath", group);
    GMapName = ValueLabel("GMapName", group);
    GMapSize = ValueLabel("GMapSize", group);
    GMapSides = ValueLabel("GMapSides", group);
    GGameDifficulty = ValueLabel("GGameDifficulty", this);

    auto* version = new QHBoxLayout;
    version->addWidget(new QLabel(CaptionOf(&TGeneralInfo::SaveVersion), this));
    version->addSpacing(12);
    version->addWidget(GSaveVersion, 1);

    auto* map = new QGridLayout(group);
    map->addWidget(new QLabel(CaptionOf(&TGeneralInfo::MapType), group), 0, 0);
    map->addWidget(GMapType, 0, 1, 1, 2);
    map->addWidget(new QLabel(CaptionOf(&TGeneralInfo::MapPath), group), 1, 0);
    map->addWidget(GMapPath, 1, 1, 1, 2);
    map->addWidget(new QLabel(CaptionOf(&TGeneralInfo::MapName), group), 2, 0);
    map->addWidget(GMapName, 2, 1, 1, 2);
    map->addWidget(new QLabel(CaptionOf(&TGeneralInfo::MapSize), group), 3, 0);
    // Size and sides share row 3, so the size takes one column where the values above span two.
    map->addWidget(GMapSize, 3, 1);
    map->addWidget(GMapSides, 3, 2);
    map->setColumnStretch(2, 1);
    map->setHorizontalSpacing(12);

    auto* difficulty = new QHBoxLayout;
    difficulty->addWidget(new QLabel(CaptionOf(&TGeneralInfo::GameDifficulty) + QLatin1Char(':'), this));
    difficulty->addSpacing(12);
    difficulty->addWidget(GGameDifficulty, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(version);
    layout->addWidget(group);
    layout->addLayout(difficulty);
    layout->addStretch(1);
}

void TGeneralPage::Show(const TGeneralInfo& info) {
    for (const TGeneralField& field : kGeneralFields) {
        // A key "MapName" gives "GMapName"; findChild searches recursively, so it also reaches the
        // labels inside the group box.
        const QString name = QLatin1Char('G') + QString::fromLatin1(field.Key.data(), static_cast<qsizetype>(field.Key.size()));
        // A field without its label on this page is not shown.
        if (auto* label = findChild<QLabel*>(name)) label->setText(FromSaveText(info.*field.Text));
    }
}

void TGeneralPage::Clear() { Show(TGeneralInfo{}); }

}  // namespace q4::ui
