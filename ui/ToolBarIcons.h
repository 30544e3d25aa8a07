#pragma once

#include <QIcon>

namespace q4::ui {

// The six 16 x 16 images of the actions, by index: 0 open file, 1 save file,
// 2 save file as, 3 close file, 4 find hero, 5 close hero. Painted at
// start-up, so the program carries no image files.
inline constexpr int kToolBarIconCount = 6;
[[nodiscard]] QIcon ToolBarIcon(int index);

// The window's icon (the same design as the installed q4editor.svg).
[[nodiscard]] QIcon ApplicationIcon();

}  // namespace q4::ui
