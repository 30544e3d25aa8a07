#pragma once

#include <QColor>

namespace q4::ui {

// The contrast ratio of two colours, 1 to 21, from their relative luminance
// (sRGB); text wants at least 4.5.
[[nodiscard]] double ContrastRatio(const QColor& a, const QColor& b);
// Black or white, whichever reads better on background.
[[nodiscard]] QColor ReadableTextColor(const QColor& background);

}  // namespace q4::ui
