#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace quillory::test {

// A modal alert blocks in exec(): from a timer running inside that loop this reads every QMessageBox that
// shows, then closes it, so the code under test goes on.
class ModalMessageCatcher final {
public:
    struct Seen {
        QMessageBox::Icon icon;
        QString text;
        QStringList buttons;
        // As assistive technology announces the window.
        QAccessible::Role role = QAccessible::NoRole;
        QString accessibleName;
    };

    ModalMessageCatcher() {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible())
                    continue;
                QStringList buttons;
                for (QAbstractButton* button : box->buttons())
                    buttons.append(button->text());
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
                m_seen.append({box->icon(), box->text(), buttons,
                               accessible ? accessible->role() : QAccessible::NoRole,
                               accessible ? accessible->text(QAccessible::Name) : QString()});
                box->done(0);
            }
        });
        m_timer.start();
    }
    Q_DISABLE_COPY_MOVE(ModalMessageCatcher)

    const QList<Seen>& seen() const { return m_seen; }

private:
    QTimer m_timer;
    QList<Seen> m_seen;
};

} // namespace quillory::test
