// The status item, and the window in its place where the desktop shows no status bar.
#include "ProgramServices.h"
#include "app/gui/AppDelegate.h"
#include "app/gui/ApplicationDelegateController.h"
#include "app/gui/MainMenuController.h"
#include "app/gui/StatusItemAppearance.h"
#include "core/platform/Log.h"
#include "gui/features/firstlaunch/WelcomeWindow.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/style/NamedImage.h"
#include "gui/views/window/MainWindow.h"
#include "gui/views/window/WindowController.h"
#include "support/StandardOutputCapture.h"
#include "support/TemporaryTree.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace quillory;
using namespace quillory::test;

namespace {

// Qt's list of top-level widgets includes hidden ones, so they are filtered out here. The result
// is a list of its own: cleanup() can close windows while walking it, and the tests can compare it
// whole to prove that no further window is open.
QList<QWidget*> visibleWindows() {
    QList<QWidget*> visible;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            visible.append(widget);
    return visible;
}

} // namespace

// Each test that starts an AppDelegate declares its ProgramServices first. Locals are destroyed in
// reverse order, so the delegate goes before the services it was given.
class tst_AppDelegate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The duration is static and set once for the whole run, so a collection view built by a
    // delegate has no animation still under way when a test checks it.
    void initTestCase() { CollectionView::setAnimationDuration(0); }
    // Qt Test runs this after each test function and data row, failed ones included, when the
    // test's locals are already gone. A window left open here would show up in the next test's
    // visibleWindows().
    void cleanup() {
        for (QWidget* widget : visibleWindows())
            widget->close();
        // Windows that delete themselves on closing do so through a deferred deletion, which
        // otherwise waits for an event loop. Sending those events now removes them before the next
        // test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void theStatusItemCarriesTheStatusMenu() {
        ProgramServices services;
        services.storeDestination(services.makeDestination(u"Cloud"_s));
        // An hour's wait outlasts the test, so the fallback to a window cannot interfere. The
        // destination stored above matters too: without one, the start shows the welcome window
        // and the check for no visible windows would fail.
        AppDelegate delegate(services.platform, 1h);
        delegate.start();
        QSystemTrayIcon* item = delegate.statusItem();
        QVERIFY(item);
        QCOMPARE(item->toolTip(), u"Quillory"_s);
        QVERIFY(!item->icon().isNull());
        QCOMPARE(item->contextMenu(), delegate.mainMenuController().statusMenu());
        // The menus reach the window the start built.
        QVERIFY(delegate.applicationDelegateController()->windowController());
        QVERIFY(visibleWindows().isEmpty());
    }

    // The quill reads on a light and on a dark status bar: text colour inside, window colour around it. A
    // dark palette switched on while the program runs recolours it.
    void theStatusItemFollowsThePaletteWithAnOutline() {
        ProgramServices services;
        services.storeDestination(services.makeDestination(u"Cloud"_s));
        AppDelegate delegate(services.platform, 1h);
        delegate.start();
        const QPalette light = QApplication::palette();
        // Renders the icon afresh on each call and collects its fully opaque pixels.
        // Half-transparent edge pixels are left out, and the mask drops the alpha byte, so holds()
        // can compare plain RGB values. The ratio of 1.0 asks for 22 by 22 real pixels whatever
        // the screen's scale.
        const auto colours = [&delegate] {
            const QImage image = delegate.statusItem()->icon().pixmap(QSize(22, 22), 1.0).toImage();
            QList<QRgb> opaque;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) == 255)
                        opaque.append(image.pixel(x, y) & 0xffffff);
            return opaque;
        };
        const auto holds = [](const QList<QRgb>& pixels, const QColor& colour) {
            return pixels.contains(colour.rgb() & 0xffffff);
        };
        QVERIFY(holds(colours(), light.color(QPalette::WindowText)));
        QVERIFY(holds(colours(), light.color(QPalette::Window)));

        QPalette dark = light;
        dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
        QApplication::setPalette(dark);
        // No event loop runs between the palette change and this sample, so the icon has to show
        // the new colours without waiting for a posted event. The light palette is restored before
        // the checks because a failing QVERIFY returns at once and would leave the dark one to
        // later tests.
        const QList<QRgb> darkPixels = colours();
        QApplication::setPalette(light);
        QVERIFY(holds(darkPixels, dark.color(QPalette::WindowText)));
        QVERIFY(holds(darkPixels, dark.color(QPalette::Window)));
        QVERIFY(!holds(darkPixels, light.color(QPalette::WindowText)));
    }

    // Status bars that look icons up by name get the installed symbolic icon's name, and only where the icon
    // theme holds it.
    void theStatusItemIsKnownByTheSymbolicIconsNameOnceInstalled() {
        // Search paths and theme name are global to the application, so they are kept here and put
        // back at the end.
        const QStringList searchPaths = QIcon::themeSearchPaths();
        const QString themeName = QIcon::themeName();
        TemporaryTree icons;
        QIcon::setThemeSearchPaths({icons.path(u"icons"_s)});
        QIcon::setThemeName(u"hicolor"_s);
        ProgramServices services;
        services.storeDestination(services.makeDestination(u"Cloud"_s));
        {
            // The theme folder is still empty, so the icon has no name but does have a picture.
            // The block destroys this delegate before the second one starts with the icon
            // installed.
            AppDelegate delegate(services.platform, 1h);
            delegate.start();
            QCOMPARE(delegate.statusItem()->icon().name(), QString());
            QVERIFY(!delegate.statusItem()->icon().pixmap(QSize(22, 22)).isNull());
        }
        // Qt finds an icon through the theme's index: search path, then theme name, then the
        // listed directory. The scalable range of 8 to 512 covers the 22 pixels asked for below.
        icons.writeFile(u"icons/hicolor/index.theme"_s,
                        "[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n[symbolic/apps]\nSize=16\n"
                        "MinSize=8\nMaxSize=512\nType=Scalable\n");
        QFile drawing(u":/images/StatusMenu.svg"_s);
        QVERIFY(drawing.open(QIODevice::ReadOnly));
        icons.writeFile(u"icons/hicolor/symbolic/apps/com.quillory.Quillory-symbolic.svg"_s,
                        drawing.readAll());
        // The path is the same as before, but setting it again makes Qt drop what it remembered of
        // the theme from when the index did not exist.
        QIcon::setThemeSearchPaths({icons.path(u"icons"_s)});
        {
            AppDelegate delegate(services.platform, 1h);
            delegate.start();
            QCOMPARE(delegate.statusItem()->icon().name(), u"com.quillory.Quillory-symbolic"_s);
            // The picture stays the program's own, for the status bars that take pictures.
            QVERIFY(!delegate.statusItem()->icon().pixmap(QSize(22, 22)).isNull());
        }
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
    }

    // The status bar behind the item decides the quill's colour: its outermost pixels, which the quill never
    // covers, whatever the quill drawn there now.
    void theQuillsColourFollowsTheStatusBarBehindIt_data() {
        // Bar and quill vary independently: a black quill stands on both dark and light grey with
        // opposite results, so an answer taken from the quill's own pixels would fail.
        QTest::addColumn<QColor>("bar");
        QTest::addColumn<QColor>("quillNow");
        QTest::addColumn<QColor>("expected");
        QTest::addRow("Xfce's dark grey, a black quill on it")
            << QColor(0x3C, 0x3C, 0x3C) << QColor(Qt::black) << StatusItemAppearance::lightQuill;
        QTest::addRow("black, a white quill on it")
            << QColor(Qt::black) << QColor(Qt::white) << StatusItemAppearance::lightQuill;
        QTest::addRow("light grey, a black quill on it")
            << QColor(0xE8, 0xE8, 0xE7) << QColor(Qt::black) << StatusItemAppearance::darkQuill;
        QTest::addRow("white, a white quill on it")
            << QColor(Qt::white) << QColor(Qt::white) << StatusItemAppearance::darkQuill;
        // The blue channel alone, 0x87 or 135, lies above the middle of 0 to 255, yet the light
        // quill is expected: the strongest channel must not decide.
        QTest::addRow("mid blue, dark enough for light")
            << QColor(0x20, 0x4A, 0x87) << QColor(Qt::black) << StatusItemAppearance::lightQuill;
    }
    void theQuillsColourFollowsTheStatusBarBehindIt() {
        QFETCH(QColor, bar);
        QFETCH(QColor, quillNow);
        QFETCH(QColor, expected);
        // The 22-pixel drawing placed at (1, 1) covers pixels 1 to 22 of 24, which leaves rows and
        // columns 0 and 23 as a ring of pure bar colour.
        QImage area(24, 24, QImage::Format_RGB32);
        area.fill(bar);
        QPainter painter(&area);
        painter.drawImage(QPoint(1, 1), NamedImage::outlinedTemplateImage(u"StatusMenu"_s, quillNow, quillNow,
                                                                          QSize(22, 22)));
        // Painting has to end before the image is read.
        painter.end();
        QCOMPARE(StatusItemAppearance::colorForBackground(area), std::optional(expected));
        // A null image has no pixels to judge, so the answer is empty rather than a default
        // colour.
        QCOMPARE(StatusItemAppearance::colorForBackground(QImage()), std::nullopt);
    }

    // A status bar that says which colour it draws its own icons in gets the quill of that lightness.
    void theQuillsColourFollowsTheStatusBarsOwnIcons_data() {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("expected");
        QTest::addRow("white") << QColor(Qt::white) << StatusItemAppearance::lightQuill;
        QTest::addRow("a dark theme's light grey")
            << QColor(0xEE, 0xEE, 0xEC) << StatusItemAppearance::lightQuill;
        // This row and the next pin the boundary: 0x80 is 128, just above half of 255, and counts
        // as light, while 0x7F is 127 and counts as dark.
        QTest::addRow("mid grey, the lightest half")
            << QColor(0x80, 0x80, 0x80) << StatusItemAppearance::lightQuill;
        QTest::addRow("just darker than mid grey")
            << QColor(0x7F, 0x7F, 0x7F) << StatusItemAppearance::darkQuill;
        QTest::addRow("a light theme's dark grey")
            << QColor(0x2E, 0x34, 0x36) << StatusItemAppearance::darkQuill;
        QTest::addRow("black") << QColor(Qt::black) << StatusItemAppearance::darkQuill;
        // Here one channel is low, 0x4F or 79, but red and green are high enough for the colour to
        // count as light.
        QTest::addRow("light yellow") << QColor(0xFC, 0xE9, 0x4F) << StatusItemAppearance::lightQuill;
        QTest::addRow("dark blue") << QColor(0x20, 0x4A, 0x87) << StatusItemAppearance::darkQuill;
    }
    void theQuillsColourFollowsTheStatusBarsOwnIcons() {
        QFETCH(QColor, foreground);
        QFETCH(QColor, expected);
        QCOMPARE(StatusItemAppearance::colorForForeground(foreground), expected);
    }

    // Without a status bar the program is still reachable: after the wait the window opens, and the log says
    // why once.
    void withoutAStatusBarTheWindowOpensAfterTheWait_data() {
        QTest::addColumn<bool>("hasDestination");
        QTest::addRow("a destination: the main window") << true;
        QTest::addRow("a first start: the welcome window") << false;
    }
    void withoutAStatusBarTheWindowOpensAfterTheWait() {
        QFETCH(bool, hasDestination);
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this session has a status bar");
        ProgramServices services;
        if (hasDestination)
            services.storeDestination(services.makeDestination(u"Cloud"_s));
        // The capture starts before the delegate does, so that nothing logged during start() is
        // missed.
        StandardOutputCapture log;
        // Long enough for the checks straight after start() to come first, and well within the
        // five seconds QTRY_VERIFY allows by default.
        constexpr std::chrono::milliseconds wait = 200ms;
        AppDelegate delegate(services.platform, wait);
        delegate.start();
        ApplicationDelegateController& coordinator = *delegate.applicationDelegateController();
        QWidget* expected = hasDestination ? static_cast<QWidget*>(coordinator.windowController()->window())
                                           : static_cast<QWidget*>(coordinator.welcomeWindow());
        QVERIFY(expected);
        // The welcome window is shown by the start itself, whereas the main window stays hidden
        // until the fallback.
        QCOMPARE(expected->isVisible(), !hasDestination);
        QVERIFY(!delegate.fellBackToWindow());

        QTRY_VERIFY(delegate.fellBackToWindow());
        // The controller is asked again, so the check uses the window it holds after the fallback
        // and not a pointer taken earlier.
        if (hasDestination)
            expected = coordinator.windowController()->window();
        QVERIFY(expected->isVisible());
        // Comparing the whole list also shows that the fallback opened no second window beside a
        // welcome window already on screen.
        QCOMPARE(visibleWindows(), QList<QWidget*>{expected});
        // Long after the wait, still said only once.
        QTest::qWait(static_cast<int>(4 * wait.count()));
        // The wait above ran the event loop for another 4 × 200 = 800 ms, time enough for a
        // repeating timer to log the message again.
        QCOMPARE(log.lines().count(Log::debugForm(AppDelegate::noStatusBarMessage)), 1);
        QCOMPARE(visibleWindows(), QList<QWidget*>{expected});
    }
};

QTEST_MAIN(tst_AppDelegate)
#include "tst_AppDelegate.moc"
