/*
 * Lays out a fixed form with a players label and seven resource edits, held at the left edge of
 * the page.
 */
#include "ui/ResourcesPage.h"

#include <utility>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace q4::ui {

TResourcesPage::TResourcesPage(QWidget* parent) : QWidget(parent) {
    auto* form = new QFormLayout;
    auto* players = new QLabel(QStringLiteral("ResPlayersCount"), this);
    players->setObjectName(QStringLiteral("ResPlayersCount"));
    form->addRow(QStringLiteral("Players Count:"), players);
    // Each pair is a caption and a name; the name serves as both the edit's object name and its
    // initial text.
    const std::pair<const char*, const char*> resources[] = {
        {"Gold:", "ResGold"},       {"Wood:", "ResWood"},       {"Ore:", "ResOre"},   {"Crystal:", "ResCrystal"},
        {"Sulfur:", "ResSulfur"}, {"Mercury:", "ResMercury"}, {"Gems:", "ResGems"}};
    for (const auto& [caption, name] : resources) {
        auto* edit = new QLineEdit(QString::fromLatin1(name), this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaximumWidth(160);
        // Relies on each caption ending in exactly one colon: "Gold:" is announced as "Gold".
        edit->setAccessibleName(QString::fromLatin1(caption).chopped(1));  // the caption without its colon
        form->addRow(QString::fromLatin1(caption), edit);
    }
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(form);
    // The stretch takes the spare width, so the form does not spread across a wide page.
    layout->addStretch(1);
}

}  // namespace q4::ui
