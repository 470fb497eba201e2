#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

namespace quillory {

// The program's own colours by name: "Yellow", "Green", "Blue", "Light Blue", "Pompadour", "Orange",
// "Corn Silk". An unknown name gives an invalid colour.
class NamedColor final {
public:
    NamedColor() = delete;

    static QColor color(const QString& name);
    static QStringList names();
};

} // namespace quillory
