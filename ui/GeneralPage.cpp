#include "ui/GeneralPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/TextConversion.h"

namespace q4::ui {

namespace {

QLabel* ValueLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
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
    version->addWidget(new QLabel(QStringLiteral("Savegame Version"), this));
    version->addSpacing(12);
    version->addWidget(GSaveVersion, 1);

    auto* map = new QGridLayout(group);
    map->addWidget(new QLabel(QStringLiteral("Map Type"), group), 0, 0);
    map->addWidget(GMapType, 0, 1, 1, 2);
    map->addWidget(new QLabel(QStringLiteral("Source Map Path"), group), 1, 0);
    map->addWidget(GMapPath, 1, 1, 1, 2);
    map->addWidget(new QLabel(QStringLiteral("Map Name"), group), 2, 0);
    map->addWidget(GMapName, 2, 1, 1, 2);
    map->addWidget(new QLabel(QStringLiteral("Map Size"), group), 3, 0);
    map->addWidget(GMapSize, 3, 1);
    map->addWidget(GMapSides, 3, 2);
    map->setColumnStretch(2, 1);
    map->setHorizontalSpacing(12);

    auto* difficulty = new QHBoxLayout;
    difficulty->addWidget(new QLabel(QStringLiteral("Game Difficulty:"), this));
    difficulty->addSpacing(12);
    difficulty->addWidget(GGameDifficulty, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(version);
    layout->addWidget(group);
    layout->addLayout(difficulty);
    layout->addStretch(1);
}

void TGeneralPage::Show(const TGeneralInfo& info) {
    GSaveVersion->setText(FromSaveText(info.SaveVersion));
    GMapType->setText(FromSaveText(info.MapType));
    GMapPath->setText(FromSaveText(info.MapPath));
    GMapName->setText(FromSaveText(info.MapName));
    GMapSize->setText(FromSaveText(info.MapSize));
    GMapSides->setText(FromSaveText(info.MapSides));
    GGameDifficulty->setText(FromSaveText(info.GameDifficulty));
}

void TGeneralPage::Clear() { Show(TGeneralInfo{}); }

}  // namespace q4::ui
