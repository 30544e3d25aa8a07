#pragma once

#include <QWidget>

#include "model/SaveHeader.h"

class QLabel;

namespace q4::ui {

// The General page: the save's general information in seven labels, empty
// while no save is open.
class TGeneralPage final : public QWidget {
    Q_OBJECT

public:
    explicit TGeneralPage(QWidget* parent = nullptr);

    void Show(const TGeneralInfo& info);
    void Clear();

private:  // the widgets; tests find them by their object names
    QLabel* GSaveVersion = nullptr;
    QLabel* GMapType = nullptr;
    QLabel* GMapPath = nullptr;
    QLabel* GMapName = nullptr;
    QLabel* GMapSize = nullptr;
    QLabel* GMapSides = nullptr;
    QLabel* GGameDifficulty = nullptr;
};

}  // namespace q4::ui
