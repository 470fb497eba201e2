// The segmented control by keyboard, mouse and assistive technology: one stop in the Tab chain whose keys
// move the selection, seen as a group of radio buttons whose selected one holds the focus. What AT-SPI is
// told of its changes is heard over the bus in tst_MainWindowTabOrder: the toolkit passes no event on here,
// with no screen reader listening.
#include "gui/views/common/SegmentedControl.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

// A field before the control, so that Tab reaches it as it does in the window.
struct Window {
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    SegmentedControl* control = new SegmentedControl({u"Name"_s, u"Synced"_s, u"Kind"_s}, &window);

    Window() {
        control->setAccessibleName(u"Sort by"_s);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(control);
        window.resize(300, 80);
        window.show();
        window.activateWindow();
    }
};

} // namespace

class tst_SegmentedControl final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keys_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("selected");
        QTest::addRow("right moves on") << 0 << int(Qt::Key_Right) << 1;
        QTest::addRow("down moves on") << 1 << int(Qt::Key_Down) << 2;
        QTest::addRow("left moves back") << 2 << int(Qt::Key_Left) << 1;
        QTest::addRow("up moves back") << 1 << int(Qt::Key_Up) << 0;
        QTest::addRow("home goes to the first") << 2 << int(Qt::Key_Home) << 0;
        QTest::addRow("end goes to the last") << 0 << int(Qt::Key_End) << 2;
        QTest::addRow("right stops at the last") << 2 << int(Qt::Key_Right) << 2;
        QTest::addRow("left stops at the first") << 0 << int(Qt::Key_Left) << 0;
        QTest::addRow("another key leaves it") << 1 << int(Qt::Key_Space) << 1;
    }

    void keys() {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, selected);
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.window));
        window.control->setSelectedSegment(start);
        QSignalSpy picked(window.control, &SegmentedControl::segmentSelected);
        window.control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window.control, Qt::Key(key));
        QCOMPARE(window.control->selectedSegment(), selected);
        QCOMPARE(picked.size(), selected == start ? 0 : 1);
        if (!picked.isEmpty())
            QCOMPARE(picked.first().first().toInt(), selected);
    }

    void tabStopsOnceAndClicksSelect() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.window));
        window.field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window.field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.control);
        // The next Tab leaves the control: its segments are no stops of their own.
        QTest::keyClick(window.control, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.field);

        QSignalSpy picked(window.control, &SegmentedControl::segmentSelected);
        QTest::mouseClick(window.control, Qt::LeftButton, {}, window.control->segmentRect(2).center());
        QCOMPARE(window.control->selectedSegment(), 2);
        QCOMPARE(picked.size(), 1);
        // A click on the selected segment tells nothing new; code that selects tells nobody.
        QTest::mouseClick(window.control, Qt::LeftButton, {}, window.control->segmentRect(2).center());
        window.control->setSelectedSegment(0);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(window.control->selectedSegment(), 0);
        window.control->setSelectedSegment(7);
        QCOMPARE(window.control->selectedSegment(), -1);
    }

    void assistiveTechnologySeesRadioButtons() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.window));
        window.control->setSelectedSegment(1);
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(window.control);
        QVERIFY(group);
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), u"Sort by"_s);
        QCOMPARE(group->childCount(), 3);
        const QStringList names{u"Name"_s, u"Synced"_s, u"Kind"_s};
        for (int index = 0; index < 3; ++index) {
            QAccessibleInterface* segment = group->child(index);
            QVERIFY(segment);
            QCOMPARE(segment->role(), QAccessible::RadioButton);
            QCOMPARE(segment->text(QAccessible::Name), names.at(index));
            QCOMPARE(segment->parent(), group);
            QCOMPARE(group->indexOfChild(segment), index);
            QCOMPARE(group->child(index), segment);
            const QRect frame = window.control->segmentRect(index);
            QCOMPARE(segment->rect(), QRect(window.control->mapToGlobal(frame.topLeft()), frame.size()));
            QCOMPARE(group->childAt(segment->rect().center().x(), segment->rect().center().y()), segment);
            QVERIFY(segment->state().checkable);
            QCOMPARE(bool(segment->state().checked), index == 1);
            QCOMPARE(bool(segment->state().selected), index == 1);
            QVERIFY(!segment->state().focused);
        }

        // With the focus, the selected segment holds it in the group's stead.
        window.field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window.field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.control);
        QVERIFY(group->child(1)->state().focused);
        QVERIFY(!group->child(0)->state().focused);
        QVERIFY(!group->state().focused);
        QCOMPARE(group->focusChild(), group->child(1));

        // An arrow: the old segment is unchecked and loses the selection, the new one gains both and the
        // focus.
        QTest::keyClick(window.control, Qt::Key_Right);
        QVERIFY(group->child(2)->state().checked);
        QVERIFY(group->child(2)->state().focused);
        QVERIFY(!group->child(1)->state().checked);
        QVERIFY(!group->child(1)->state().focused);

        window.field->setFocus(Qt::TabFocusReason);
        window.control->setSelectedSegment(0);
        QVERIFY(group->child(0)->state().checked);
        QVERIFY(!group->child(0)->state().focused);
        QCOMPARE(group->focusChild(), nullptr);

        // Pressing a segment picks it as a click does.
        QSignalSpy picked(window.control, &SegmentedControl::segmentSelected);
        QAccessibleActionInterface* actions = group->child(2)->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(window.control->selectedSegment(), 2);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(QApplication::focusWidget(), window.field);
        group->child(1)->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        QCOMPARE(window.control->selectedSegment(), 1);
        QCOMPARE(QApplication::focusWidget(), window.control);

        // A disabled control offers nothing to press.
        window.control->setEnabled(false);
        QVERIFY(group->child(0)->state().disabled);
        QVERIFY(group->child(0)->actionInterface()->actionNames().isEmpty());
    }
};

QTEST_MAIN(tst_SegmentedControl)
#include "tst_SegmentedControl.moc"
