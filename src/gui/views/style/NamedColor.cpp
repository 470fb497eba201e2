#include "gui/views/style/NamedColor.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

struct Entry {
    QLatin1StringView name;
    QRgb value;
};

// Chosen to read well under white bold text (the buttons, at least 3:1 as large text needs) and as tints of
// monochrome artwork.
constexpr std::array entries{
    Entry{"Yellow"_L1, 0xFFB98300},     Entry{"Green"_L1, 0xFF34A65A},     Entry{"Blue"_L1, 0xFF2F7AE5},
    Entry{"Light Blue"_L1, 0xFF5BB8F0}, Entry{"Pompadour"_L1, 0xFF6B1F45}, Entry{"Orange"_L1, 0xFFEE8A2A},
    Entry{"Corn Silk"_L1, 0xFFFFF6D6},
};

} // namespace

QColor NamedColor::color(const QString& name) {
    for (const Entry& entry : entries) {
        if (name == entry.name)
            return QColor::fromRgba(entry.value);
    }
    return {};
}

QStringList NamedColor::names() {
    QStringList names;
    for (const Entry& entry : entries)
        names.append(entry.name);
    return names;
}

} // namespace quillory
