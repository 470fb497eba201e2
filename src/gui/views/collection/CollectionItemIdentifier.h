#pragma once

#include <QString>

namespace quillory {

// The identifiers of an item kind: its class name without namespace, and that name followed by "Header".
template <typename Item> class CollectionItemIdentifier final {
public:
    CollectionItemIdentifier() = delete;

    static QString item() {
        const QString name = QString::fromLatin1(Item::staticMetaObject.className());
        return name.section(QStringLiteral("::"), -1);
    }
    static QString header() { return item() + QStringLiteral("Header"); }
};

} // namespace quillory
