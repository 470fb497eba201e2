/*
 * Chooses the status item's icon and the quill's colour. Both icon builders hand
 * StatusItemIconEngine the installed theme name, empty when the theme lacks it, and a colour; only
 * the outlined one adds a second colour.
 */
#include "app/gui/StatusItemAppearance.h"

#include "app/gui/StatusItemIconEngine.h"
#include "core/platform/ProgramBundle.h"

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillory {

QString StatusItemAppearance::symbolicIconName() {
    // The desktop knows the program's icon by the bundle identifier.
    return ProgramBundle::identifier() + u"-symbolic"_s;
}

QString StatusItemAppearance::installedThemeName() {
    const QString name = symbolicIconName();
    return QIcon::hasThemeIcon(name) ? name : QString();
}

QIcon StatusItemAppearance::icon(const QColor& color) {
    return QIcon(new StatusItemIconEngine(installedThemeName(), color, std::nullopt));
}

QIcon StatusItemAppearance::outlinedIcon(const QPalette& palette) {
    return QIcon(new StatusItemIconEngine(installedThemeName(), palette.color(QPalette::WindowText),
                                          palette.color(QPalette::Window)));
}

std::optional<QColor> StatusItemAppearance::colorForBackground(const QImage& area) {
    if (area.isNull() || area.width() < 1 || area.height() < 1)
        return std::nullopt;
    const QImage image = area.convertToFormat(QImage::Format_RGB32);
    std::vector<int> lightness;
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    // Both loops together walk the border once: the rows include the corners, the columns skip
    // them. A 3×3 area gives 6 + 2 = 8 values.
    for (int x = 0; x <= right; ++x) {
        lightness.push_back(qGray(image.pixel(x, 0)));
        lightness.push_back(qGray(image.pixel(x, bottom)));
    }
    for (int y = 1; y < bottom; ++y) {
        lightness.push_back(qGray(image.pixel(0, y)));
        lightness.push_back(qGray(image.pixel(right, y)));
    }
    // With an even count this is the upper middle: four values of 40 and four of 200 give 200, so
    // the dark quill.
    const auto middle = lightness.begin() + static_cast<std::ptrdiff_t>(lightness.size() / 2);
    std::nth_element(lightness.begin(), middle, lightness.end());
    return *middle < 128 ? lightQuill : darkQuill;
}

// Matches the foreground instead of contrasting with it, hence the reversed test: 128 gives the
// light quill here, the dark one for a background.
QColor StatusItemAppearance::colorForForeground(const QColor& foreground) {
    return qGray(foreground.rgb()) >= 128 ? lightQuill : darkQuill;
}

} // namespace quillory
