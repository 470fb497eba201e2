#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace quillory {

class CollectionViewFocusRing;

// The accent ring around a widget while it has the focus from the keyboard, for the widgets whose style draws
// none (the item views under Fusion): without it a keyboard user cannot see that Tab went there.
class KeyboardFocusRing final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeyboardFocusRing)

public:
    // The ring belongs to the widget and goes with it.
    static void install(QWidget* widget);
    // Whether the widget's ring shows; false for a widget without one.
    static bool isShown(const QWidget* widget);

    ~KeyboardFocusRing() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyboardFocusRing(QWidget* widget);
    void follow();

    QWidget* m_widget;
    QPointer<CollectionViewFocusRing> m_ring;
};

} // namespace quillory
