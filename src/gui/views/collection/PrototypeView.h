#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLayout;

namespace quillory {

// The blank content view of a new item kind: named places for its parts and the layouts that arrange them.
class PrototypeView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrototypeView)

public:
    explicit PrototypeView(QWidget* parent = nullptr);

    QHash<QString, QPointer<QWidget>>& storage() { return m_storage; }
    QList<QPointer<QLayout>>& layoutConstraints() { return m_layoutConstraints; }

private:
    QHash<QString, QPointer<QWidget>> m_storage;
    QList<QPointer<QLayout>> m_layoutConstraints;
};

} // namespace quillory
