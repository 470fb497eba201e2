// The accent ring around a widget whose style draws no focus: shown while the keyboard brought the focus
// there, over the whole widget as it grows, gone when the focus leaves; never for the mouse alone.
#include "gui/views/accessibility/ViewAccessibility.h"
#include "gui/views/collection/CollectionViewFocusRing.h"
#include "gui/views/common/KeyboardFocusRing.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

struct Window {
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QTreeWidget* tree = new QTreeWidget(&window);

    Window() {
        tree->setAccessibleName(u"Kept versions"_s);
        tree->setFocusPolicy(Qt::StrongFocus);
        KeyboardFocusRing::install(tree);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(tree);
        window.resize(300, 200);
        window.show();
        window.activateWindow();
    }

    CollectionViewFocusRing* ring() const {
        return tree->findChild<CollectionViewFocusRing*>(QString(), Qt::FindDirectChildrenOnly);
    }
};

} // namespace

class tst_KeyboardFocusRing final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsForTheKeyboardOnly() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.window));
        QVERIFY(window.ring());
        // A click's focus draws nothing while the keyboard has not been used in the window.
        QTest::mouseClick(window.tree->viewport(), Qt::LeftButton);
        window.tree->setFocus(Qt::MouseFocusReason);
        QVERIFY(window.tree->hasFocus());
        QVERIFY(!KeyboardFocusRing::isShown(window.tree));

        window.field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window.field, Qt::Key_Tab);
        QVERIFY(window.tree->hasFocus());
        QVERIFY(KeyboardFocusRing::isShown(window.tree));
        QCOMPARE(window.ring()->geometry(), window.tree->rect());
        // Above the list's own content.
        QCOMPARE(window.tree->children().constLast(), window.ring());

        window.window.resize(400, 300);
        QTRY_COMPARE(window.ring()->geometry(), window.tree->rect());

        QTest::keyClick(window.tree, Qt::Key_Tab);
        QVERIFY(!window.tree->hasFocus());
        QVERIFY(!KeyboardFocusRing::isShown(window.tree));
    }

    void installsOnceAndStaysOutOfTheAccessibleTree() {
        Window window;
        KeyboardFocusRing::install(window.tree);
        QCOMPARE(window.tree->findChildren<CollectionViewFocusRing*>().size(), 1);
        QVERIFY(ViewAccessibility::isDecoration(window.ring()));
        QVERIFY(!KeyboardFocusRing::isShown(window.field));
        QVERIFY(!KeyboardFocusRing::isShown(nullptr));
    }
};

QTEST_MAIN(tst_KeyboardFocusRing)
#include "tst_KeyboardFocusRing.moc"
