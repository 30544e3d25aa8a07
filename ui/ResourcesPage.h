#pragma once

#include <QWidget>

namespace q4::ui {

// The Resources page: fixed captions and the edits of the players'
// resources, each showing its own name. Nothing reads or writes them, and the
// page is never enabled.
class TResourcesPage final : public QWidget {
    Q_OBJECT

public:
    explicit TResourcesPage(QWidget* parent = nullptr);
};

}  // namespace q4::ui
