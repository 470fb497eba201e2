/*
 * Tests the main window and its two-pane layout on real widgets: the frame the window starts with,
 * saves and restores, and the title strip, backgrounds and dividers laid around the panes.
 * makeWindow() builds the window with a fixed list pane and a growing detail pane from the small
 * pane classes at the top, and the tests read geometry, colours and visibility back from it. The
 * defaults store and the notification centre are made afresh for each test row and shared by the
 * windows in it. On the offscreen platform main() first describes two screens, on which expected
 * positions depend.
 */
#include "core/platform/NotificationCenter.h"
#include "core/platform/PlistUserDefaults.h"
#include "gui/views/common/BackgroundView.h"
#include "gui/views/common/DecorationView.h"
#include "gui/views/common/DividerView.h"
#include "gui/views/common/LightDividerView.h"
#include "gui/views/common/SearchField.h"
#include "gui/views/common/SmallLabel.h"
#include "gui/views/common/ViewController.h"
#include "gui/views/style/ViewAlpha.h"
#include "gui/views/window/MainWindow.h"
#include "gui/views/window/SplitView.h"
#include "gui/views/window/SplitViewContainedController.h"
#include "gui/views/window/SplitViewController.h"
#include "gui/views/window/SplitViewItem.h"
#include "gui/views/window/WindowController.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitterHandle>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

// The window stores its frame under "NSWindow Frame " followed by this name, so the keys spelled
// out in the tests have to change with it.
const QString autosaveName = u"QuilloryMainWindow"_s;

QColor grey(double level) {
    return QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level), static_cast<float>(level),
                            1.0F);
}

// For pixels read from a picture, where colours are rounded to 8 bits. A tolerance of 2 forgives
// that but still tells 0.95 grey (242) from white (255). Alpha is not compared.
bool sameColor(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A pane with an optional title-bar view of its own: two controls, one with a view nested inside it.
class DummyPane final : public ViewController, public SplitViewContainedController {
public:
    // The title-bar view exists from construction on, before the pane's own view is loaded. Its
    // controls get no layout, so a test that needs them in a definite place sets their geometry
    // itself.
    DummyPane(const QString& title, const QColor& background, bool withTitlebarView)
        : m_background(background) {
        setTitle(title);
        if (withTitlebarView) {
            m_titlebarView = std::make_unique<QWidget>();
            first = new QPushButton(u"Sort"_s, m_titlebarView.get());
            second = new SearchField(m_titlebarView.get());
            nested = new QWidget(second);
        }
    }

    QWidget* titlebarView() override { return m_titlebarView.get(); }

    // These turn null when their widget is destroyed, and are null from the start in a pane built
    // without a title-bar view.
    QPointer<QWidget> first;
    QPointer<QWidget> second;
    QPointer<QWidget> nested;

protected:
    void viewDidLoad() override {
        ViewController::viewDidLoad();
        // An invalid colour, which is what {} in the tests gives, leaves the view's palette alone.
        // A valid one goes into the palette, where the decorations pick it up and a test can
        // change it later.
        if (m_background.isValid()) {
            QPalette palette = view()->palette();
            palette.setColor(QPalette::Window, m_background);
            view()->setPalette(palette);
            view()->setAutoFillBackground(true);
        }
    }

private:
    QColor m_background;
    std::unique_ptr<QWidget> m_titlebarView;
};

// A pane whose content would like more than the list pane's 225 points.
class WidePane final : public ViewController {
protected:
    void viewDidLoad() override {
        ViewController::viewDidLoad();
        auto* layout = new QVBoxLayout(view());
        auto* field = new QLineEdit;
        // 256 is above 225 even before the layout's margins are added, so the content's minimum
        // conflicts with the width makeWindow() gives the pane.
        field->setMinimumWidth(256);
        layout->addWidget(field);
        addLayoutConstraint(layout);
    }
};

// A pane controller that is no SplitViewContainedController at all.
class PlainPane final : public ViewController {
public:
    explicit PlainPane(const QString& title) { setTitle(title); }
};

// Collects names in the order they are posted. The callbacks hold this object's address, so a
// Recorder has to stay where it was built. As the centre is shared, it hears each window that
// posts there.
struct Recorder {
    QStringList names;
    std::vector<std::unique_ptr<ObservationToken>> tokens;

    explicit Recorder(NotificationCenter& center) {
        for (const QString& name :
             {NotificationCenter::becomeKey, NotificationCenter::didResign, NotificationCenter::didClose})
            tokens.push_back(center.addObserver(name, [this, name] { names.append(name); }));
    }
};

} // namespace

// init() and cleanup() run around each row of each test, so no row sees the stored frame, the
// observers or the palette of another.
class tst_MainWindow final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void configureSetsMinimumSize();
    void configureResetsAnOutOfRangeFrame_data();
    void configureResetsAnOutOfRangeFrame();
    void restoredFrameFollowsTheWidthRule_data();
    void restoredFrameFollowsTheWidthRule();
    void framesArePlacedOnAnAvailableScreen_data();
    void framesArePlacedOnAnAvailableScreen();
    void restoredFrameFromAScreenThatIsGoneComesBackOnScreen();
    void frameIsSavedAndRestored();
    void unreadableStoredFrameIsIgnored();
    void postsActivationAndClose();
    void paneWidthsFollowTheirItems();
    void aFixedPaneIsExactlyItsWidthWhateverItsContent();
    void decorationsFollowThePanes();
    void titlebarAlphaFollowsKeyStatus();
    void collapseHidesDecorations();
    void paneWithoutTitlebarViewGetsItsTitle_data();
    void paneWithoutTitlebarViewGetsItsTitle();
    void lightDividerSkipsWhitePanes_data();
    void lightDividerSkipsWhitePanes();
    void paneBackgroundFollowsThePane();
    void darkPaletteRecoloursDividers_data();
    void darkPaletteRecoloursDividers();
    void screenshotShowsStripAndDividers();

private:
    // The list pane (225 fixed, collapsible) and the detail pane (320 minimum), as the program builds them.
    std::unique_ptr<WindowController> makeWindow(ViewController* list, ViewController* detail);

    std::unique_ptr<QTemporaryDir> m_directory;
    std::unique_ptr<PlistUserDefaults> m_defaults;
    std::unique_ptr<NotificationCenter> m_center;
};

void tst_MainWindow::init() {
    m_directory = std::make_unique<QTemporaryDir>();
    QVERIFY(m_directory->isValid());
    m_defaults = std::make_unique<PlistUserDefaults>(m_directory->filePath(u"defaults.plist"_s));
    m_center = std::make_unique<NotificationCenter>();
    // darkPaletteRecoloursDividers() changes the palette of the whole application, which outlives
    // a single test.
    QApplication::setPalette(QApplication::style()->standardPalette());
}

// The defaults file lies in the directory, so the directory goes last. Windows are given
// references to the centre and the defaults; they have to be locals of the test, gone before this
// runs.
void tst_MainWindow::cleanup() {
    m_center.reset();
    m_defaults.reset();
    m_directory.reset();
}

std::unique_ptr<WindowController> tst_MainWindow::makeWindow(ViewController* list, ViewController* detail) {
    auto* window = new MainWindow(*m_center, *m_defaults);
    // configure() sets the minimum size and the default frame; setFrameAutosaveName() below then
    // puts a stored frame in its place, if there is a usable one.
    window->configure();
    auto* listItem = new SplitViewItem(list);
    listItem->setHoldingPriority(225);
    // Equal minimum and maximum fix the width. The detail item gets a minimum alone and takes up
    // the rest.
    listItem->setMinimumThickness(225);
    listItem->setMaximumThickness(225);
    listItem->setCanCollapse(true);
    auto* detailItem = new SplitViewItem(detail);
    detailItem->setMinimumThickness(320);
    // The items run from left to right, and the tests rely on it: widget(0) and
    // splitViewItems().at(0) are the list pane.
    auto controller = std::make_unique<WindowController>(window, QList<SplitViewItem*>{listItem, detailItem});
    controller->setFrameAutosaveName(autosaveName);
    return controller;
}

void tst_MainWindow::configureSetsMinimumSize() {
    MainWindow window(*m_center, *m_defaults);
    window.configure();
    QCOMPARE(window.minimumSize(), QSize(800, 280));
    // Both sides are below the minimum, so Qt raises both.
    window.resize(500, 100);
    QCOMPARE(window.size(), QSize(800, 280));
    // No title is drawn in the strip, but window lists and screen readers name the window.
    QCOMPARE(window.windowTitle(), u"Quillory"_s);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), u"Quillory"_s);
}

void tst_MainWindow::configureResetsAnOutOfRangeFrame_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("expected");

    // Qt itself keeps a frame under the maximum width, so only the restored frame can be too wide.
    QTest::addRow("too narrow") << QRect(40, 50, 799, 500) << QRect(0, 0, 800, 280);
    // 640 x 480 is the size Qt gives a top-level widget that nobody has sized. The default frame
    // replaces it although it is taller than 280.
    QTest::addRow("a new window") << QRect(0, 0, 640, 480) << QRect(0, 0, 800, 280);
    // Width decides, and 800 itself passes. One less, in the first row, loses the position as well
    // as the size.
    QTest::addRow("exactly the minimum") << QRect(40, 50, 800, 300) << QRect(40, 50, 800, 300);
    QTest::addRow("fine") << QRect(40, 50, 1000, 600) << QRect(40, 50, 1000, 600);
}

void tst_MainWindow::configureResetsAnOutOfRangeFrame() {
    QFETCH(QRect, frame);
    QFETCH(QRect, expected);

    MainWindow window(*m_center, *m_defaults);
    // Set before configure(), since the minimum size would otherwise widen 799 to 800 and the
    // narrow rows would test nothing.
    window.setGeometry(frame);
    window.configure();
    QCOMPARE(window.geometry(), expected);
}

void tst_MainWindow::restoredFrameFollowsTheWidthRule_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("maximumWidth");
    QTest::addColumn<QRect>("expected");

    const QRect reset(0, 0, 800, 280);
    // A stored frame reads x, y, width, height. QWIDGETSIZE_MAX is Qt's value for no maximum.
    QTest::addRow("too narrow") << u"100 120 640 400"_s << QWIDGETSIZE_MAX << reset;
    QTest::addRow("too wide") << u"100 120 1500 400"_s << 1200 << reset;
    QTest::addRow("fine") << u"100 120 900 400"_s << QWIDGETSIZE_MAX << QRect(100, 120, 900, 400);
    QTest::addRow("fine under a maximum") << u"100 120 1100 400"_s << 1200 << QRect(100, 120, 1100, 400);
    // Both limits belong to the allowed range. The kept frames lie well inside the first screen,
    // so they are not moved either.
    QTest::addRow("exactly the maximum") << u"100 120 1200 400"_s << 1200 << QRect(100, 120, 1200, 400);
    QTest::addRow("exactly the minimum") << u"100 120 800 400"_s << 1200 << QRect(100, 120, 800, 400);
}

void tst_MainWindow::restoredFrameFollowsTheWidthRule() {
    QFETCH(QString, stored);
    QFETCH(int, maximumWidth);
    QFETCH(QRect, expected);

    QVERIFY(m_defaults->setString(u"NSWindow Frame QuilloryMainWindow"_s, stored));
    MainWindow window(*m_center, *m_defaults);
    window.configure();
    // The maximum has to be in place before the name is set, since that call restores the frame
    // and checks its width.
    window.setMaximumWidth(maximumWidth);
    window.setFrameAutosaveName(autosaveName);
    QCOMPARE(window.geometry(), expected);
}

void tst_MainWindow::framesArePlacedOnAnAvailableScreen_data() {
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("expected");

    const QRect laptop(0, 0, 1440, 900);
    const QRect monitor(1440, 0, 1920, 1080);
    const QList<QRect> both{laptop, monitor};
    QTest::addRow("on the first screen") << both << QRect(100, 100, 900, 400) << QRect(100, 100, 900, 400);
    QTest::addRow("on the second screen") << both << QRect(2000, 100, 900, 400) << QRect(2000, 100, 900, 400);
    // The monitor is the nearer screen, and the frame moves in until the right edges meet: 1440 +
    // 1920 - 900 = 2460. y already fits and stays.
    QTest::addRow("on a screen that is gone, right of both")
        << both << QRect(5000, 200, 900, 400) << QRect(2460, 200, 900, 400);
    QTest::addRow("on a screen that is gone, left of both")
        << both << QRect(-2000, 300, 900, 400) << QRect(0, 300, 900, 400);
    // 140 points of the width lie on the laptop and 760 on the monitor, so the monitor wins and x
    // moves up to its left edge.
    QTest::addRow("across both, mostly the second")
        << both << QRect(1300, 100, 900, 400) << QRect(1440, 100, 900, 400);
    // 700 + 400 is 200 more than the laptop's 900, so y goes back to 500.
    QTest::addRow("hanging off the bottom") << both << QRect(100, 700, 900, 400) << QRect(100, 500, 900, 400);
    // Too large in both directions, the frame shrinks to the screen's 1440 x 900.
    QTest::addRow("larger than the only screen")
        << QList<QRect>{laptop} << QRect(-3000, -2000, 1600, 1000) << laptop;
    // The minimum width beats the screen: 900 is cut to 800, not to 640, and the frame hangs over
    // the right edge.
    QTest::addRow("a screen narrower than the minimum")
        << QList<QRect>{QRect(0, 0, 640, 480)} << QRect(700, 0, 900, 400) << QRect(0, 0, 800, 400);
    // The usable area begins at 27, below the panel, so the frame moves down although its size is
    // fine.
    QTest::addRow("under a top panel")
        << QList<QRect>{QRect(0, 27, 1440, 873)} << QRect(0, 0, 800, 280) << QRect(0, 27, 800, 280);
    // With nothing to place it on, the frame comes back unchanged.
    QTest::addRow("no screens") << QList<QRect>{} << QRect(5000, 0, 900, 400) << QRect(5000, 0, 900, 400);
}

void tst_MainWindow::framesArePlacedOnAnAvailableScreen() {
    QFETCH(QList<QRect>, areas);
    QFETCH(QRect, frame);
    QFETCH(QRect, expected);
    // The areas are an argument, so these rows give the same result on whatever screens the test
    // runs.
    QCOMPARE(MainWindow::placedOnScreen(frame, areas), expected);
}

void tst_MainWindow::restoredFrameFromAScreenThatIsGoneComesBackOnScreen() {
    // The two screens of main() below; the frame was saved on a third one, right of them, that is gone.
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QVERIFY(m_defaults->setString(u"NSWindow Frame QuilloryMainWindow"_s, u"5000 4000 900 400"_s));
    MainWindow window(*m_center, *m_defaults);
    window.configure();
    window.setFrameAutosaveName(autosaveName);
    // The lower right corner of the monitor: 3360 - 900 = 2460 and 1080 - 400 = 680.
    QCOMPARE(window.geometry(), QRect(2460, 680, 900, 400));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.screen()->name(), u"Monitor"_s);
}

void tst_MainWindow::frameIsSavedAndRestored() {
    const QString key = u"NSWindow Frame QuilloryMainWindow"_s;
    {
        // This window is gone at the end of the block, before another one restores the frame.
        MainWindow window(*m_center, *m_defaults);
        window.configure();
        window.setFrameAutosaveName(autosaveName);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(120, 80, 900, 420);
        // Moves and resizes alone reach the defaults, without closing.
        QTRY_COMPARE(m_defaults->string(key), std::optional<QString>(u"120 80 900 420"_s));
        // This frame is not waited for: close() has to write it before returning, so the
        // comparison after it does not retry.
        window.setGeometry(130, 90, 950, 430);
        window.close();
        QCOMPARE(m_defaults->string(key), std::optional<QString>(u"130 90 950 430"_s));
    }

    // A fresh defaults object on the same file: what counts is what reached the disk.
    PlistUserDefaults reread(m_defaults->filePath());
    MainWindow restored(*m_center, reread);
    restored.configure();
    restored.setFrameAutosaveName(autosaveName);
    QCOMPARE(restored.geometry(), QRect(130, 90, 950, 430));

    // Another name is another frame.
    MainWindow other(*m_center, reread);
    other.configure();
    other.setFrameAutosaveName(u"OtherWindow"_s);
    // Nothing is stored under that name, so the frame configure() set remains.
    QCOMPARE(other.geometry(), QRect(0, 0, 800, 280));
}

void tst_MainWindow::unreadableStoredFrameIsIgnored() {
    // Among these are a missing number, letters in place of numbers and a width of zero. Each
    // leaves the window with the frame configure() set.
    for (const QString& stored : {u""_s, u"1 2 3"_s, u"a b c d"_s, u"10 10 0 300"_s}) {
        QVERIFY(m_defaults->setString(u"NSWindow Frame QuilloryMainWindow"_s, stored));
        MainWindow window(*m_center, *m_defaults);
        window.configure();
        window.setFrameAutosaveName(autosaveName);
        QCOMPARE(window.geometry(), QRect(0, 0, 800, 280));
    }
}

void tst_MainWindow::postsActivationAndClose() {
    Recorder recorder(*m_center);
    MainWindow window(*m_center, *m_defaults);
    window.configure();
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The whole list is compared, so a second notification for the same activation fails too.
    QTRY_COMPARE(recorder.names, QStringList{NotificationCenter::becomeKey});

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_COMPARE(recorder.names, (QStringList{NotificationCenter::becomeKey, NotificationCenter::didResign}));

    // The test looks for didClose alone, since closing may post other names as well, and wants
    // exactly one. There is no retry: it has to be posted before close() returns.
    recorder.names.clear();
    window.close();
    QVERIFY(recorder.names.contains(NotificationCenter::didClose));
    QCOMPARE(recorder.names.count(NotificationCenter::didClose), 1);
}

void tst_MainWindow::paneWidthsFollowTheirItems() {
    auto controller = makeWindow(new DummyPane(u"List"_s, {}, true), new PlainPane(u"Detail"_s));
    MainWindow* window = controller->window();
    window->resize(1000, 500);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    SplitView* split = controller->splitViewController()->splitView();
    QCOMPARE(split->handleWidth(), 0);
    QCOMPARE(split->orientation(), Qt::Horizontal);
    // The strip takes the top 38 points, which leaves 500 - 38 = 462. With handles of width 0 the
    // panes share the full 1000 as 225 + 775.
    QCOMPARE(split->geometry(), QRect(0, 38, 1000, 462));
    QWidget* list = split->widget(0);
    QWidget* detail = split->widget(1);
    QCOMPARE(list->width(), 225);
    QCOMPARE(detail->width(), 775);

    // Growing the window goes to the detail pane; the list keeps its width.
    window->resize(1300, 500);
    // The layout may follow the resize through events, so the new width, 1300 - 225, is waited
    // for.
    QTRY_COMPARE(detail->width(), 1075);
    QCOMPARE(list->width(), 225);
    QCOMPARE(controller->splitViewController()->splitViewItems().size(), 2);
}

void tst_MainWindow::aFixedPaneIsExactlyItsWidthWhateverItsContent() {
    auto controller = makeWindow(new WidePane, new PlainPane(u"Detail"_s));
    MainWindow* window = controller->window();
    window->resize(1000, 500);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    SplitView* split = controller->splitViewController()->splitView();
    QWidget* list = split->widget(0);
    QWidget* detail = split->widget(1);
    // Makes sure the content really asks for more than it gets; otherwise the widths below would
    // prove nothing.
    QVERIFY(list->minimumSizeHint().width() > 225);
    QCOMPARE(list->geometry(), QRect(0, 0, 225, 462));
    // No band between the panes: the detail pane starts where the list ends.
    QCOMPARE(detail->geometry(), QRect(225, 0, 775, 462));

    // Nothing at the boundary can be dragged, and the panes keep their widths.
    QSplitterHandle* handle = split->handle(1);
    QVERIFY(handle->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QPoint boundary = split->mapTo(window, QPoint(225, 200));
    // If the boundary could be dragged, these 120 points would leave the list 345 wide.
    QTest::mousePress(window, Qt::LeftButton, {}, boundary);
    QTest::mouseMove(window, boundary + QPoint(120, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, boundary + QPoint(120, 0));
    QCOMPARE(split->sizes(), (QList<int>{225, 775}));

    // The detail pane's strip line runs unbroken from the divider to the window's edge, and its title is
    // centred over the pane.
    const QImage shot = window->grab().toImage();
    // The picture may have several pixels to a point, so coordinates in points are scaled before a
    // pixel is read.
    const qreal ratio = shot.devicePixelRatio();
    // y = 37 is the last row of the strip. Every seventh point right of the divider is sampled,
    // and a failure names the x where the line breaks.
    for (int x = 226; x < 1000; x += 7)
        QVERIFY2(sameColor(shot.pixelColor(QPoint(x, 37) * ratio), grey(0.95)),
                 qPrintable(QString::number(x)));
    QVERIFY(sameColor(shot.pixelColor(QPoint(225, 20) * ratio), grey(0.87)));

    window->resize(1200, 500);
    QTRY_COMPARE(detail->width(), 975);
    QCOMPARE(list->width(), 225);
}

void tst_MainWindow::decorationsFollowThePanes() {
    auto* listPane = new DummyPane(u"List"_s, {}, true);
    auto controller = makeWindow(listPane, new PlainPane(u"Detail"_s));
    MainWindow* window = controller->window();
    window->resize(1000, 500);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    SplitViewController* split = controller->splitViewController();
    QWidget* root = split->view();
    QWidget* list = split->splitView()->widget(0);
    QWidget* detail = split->splitView()->widget(1);

    QList<BackgroundView*> listBackgrounds;
    QList<DividerView*> dividers;
    QList<LightDividerView*> lightDividers;
    for (QWidget* decoration : split->decorationViews()) {
        // decorationViews() hands out plain widgets. The pane each one belongs to is known to its
        // DecorationView base, which QWidget does not lead to without a dynamic_cast.
        const auto* asDecoration = dynamic_cast<DecorationView*>(decoration);
        QVERIFY(asDecoration->belongsToView() == list || asDecoration->belongsToView() == detail);
        if (asDecoration->belongsToView() != list)
            continue;
        if (auto* background = qobject_cast<BackgroundView*>(decoration))
            listBackgrounds.append(background);
        if (auto* divider = qobject_cast<DividerView*>(decoration))
            dividers.append(divider);
        if (auto* light = qobject_cast<LightDividerView*>(decoration))
            lightDividers.append(light);
    }
    // Four kinds per pane, the label only for the pane without a title-bar view.
    QCOMPARE(split->decorationViews().size(), 4 + 5);
    // The list pane's four are a background for the strip, one for the pane, a divider and a light
    // divider. The detail pane has a label besides.
    QCOMPARE(listBackgrounds.size(), 2);
    QCOMPARE(dividers.size(), 1);
    QCOMPARE(lightDividers.size(), 1);

    // The strip's background comes first. The pane's own, second, reaches up behind the strip, so
    // it is 500 high and not 462.
    QCOMPARE(listBackgrounds.at(0)->geometry(), QRect(0, 0, 225, 38));
    QCOMPARE(listBackgrounds.at(1)->geometry(), QRect(0, 0, 225, 500));
    // The handle leaves no gap for a divider, so it covers the first column of the detail pane,
    // from the top of the strip down to the bottom.
    QCOMPARE(dividers.first()->geometry(), QRect(225, 0, 1, 500));
    QCOMPARE(dividers.first()->color(), grey(0.87));
    QCOMPARE(lightDividers.first()->geometry(), QRect(0, 37, 225, 1));
    QCOMPARE(lightDividers.first()->color(), grey(0.95));
    // The title-bar view is moved into the split controller's own view, where it fills the pane's
    // part of the strip.
    QCOMPARE(listPane->titlebarView()->parentWidget(), root);
    QCOMPARE(listPane->titlebarView()->geometry(), QRect(0, 0, 225, 38));

    // The divider lies over the split view, the backgrounds under it.
    const QList<QWidget*> order = root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Qt keeps child widgets in stacking order, lowest first, so a larger index means nearer the
    // viewer.
    const auto at = [&order](const QWidget* widget) { return order.indexOf(const_cast<QWidget*>(widget)); };
    QVERIFY(at(listBackgrounds.at(0)) < at(split->splitView()));
    QVERIFY(at(listBackgrounds.at(1)) < at(split->splitView()));
    QVERIFY(at(dividers.first()) > at(split->splitView()));

    // Installing again replaces the decorations rather than adding to them.
    split->installDecorations();
    // The pointers gathered above belong to the set that was replaced, so from here on counts
    // alone are checked.
    QCOMPARE(split->decorationViews().size(), 9);
    QCOMPARE(split->layoutConstraints().size(), 1);
}

void tst_MainWindow::titlebarAlphaFollowsKeyStatus() {
    auto* listPane = new DummyPane(u"List"_s, {}, true);
    auto* detailPane = new DummyPane(u"Detail"_s, {}, true);
    auto controller = makeWindow(listPane, detailPane);
    MainWindow* window = controller->window();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));

    // Reads the values anew at each call, so that QTRY_COMPARE can poll them.
    const auto alphas = [&] {
        return QList<double>{ViewAlpha::of(listPane->first), ViewAlpha::of(listPane->second),
                             ViewAlpha::of(detailPane->first), ViewAlpha::of(detailPane->second)};
    };
    QCOMPARE(alphas(), (QList<double>{1, 1, 1, 1}));

    // The window losing its active status reaches the strip through the notification.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_COMPARE(alphas(), (QList<double>{0.75, 0.75, 0.75, 0.75}));
    // Only direct children fade; a nested view is already drawn through its parent.
    QCOMPARE(ViewAlpha::of(listPane->nested), 1.0);
    // The container keeps its full alpha. If it faded as well, its controls would be dimmed twice.
    QCOMPARE(ViewAlpha::of(listPane->titlebarView()), 1.0);

    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_COMPARE(alphas(), (QList<double>{1, 1, 1, 1}));

    // Posted by hand while the window stays active: the strip goes by the notification, not by the
    // window's state, and has changed by the time post() returns.
    m_center->post(NotificationCenter::didResign);
    QCOMPARE(alphas(), (QList<double>{0.75, 0.75, 0.75, 0.75}));
    m_center->post(NotificationCenter::becomeKey);
    QCOMPARE(alphas(), (QList<double>{1, 1, 1, 1}));
}

void tst_MainWindow::collapseHidesDecorations() {
    auto* listPane = new DummyPane(u"List"_s, {}, true);
    auto controller = makeWindow(listPane, new PlainPane(u"Detail"_s));
    MainWindow* window = controller->window();
    window->resize(1000, 500);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    SplitViewController* split = controller->splitViewController();
    SplitViewItem* listItem = split->splitViewItems().at(0);
    SplitViewItem* detailItem = split->splitViewItems().at(1);
    QWidget* list = listPane->view();
    QWidget* detail = split->splitView()->widget(1);

    // isVisible() is false for a child of a hidden window, so the window has to be shown before
    // this is asked.
    const auto visibility = [&](const QWidget* pane) {
        QList<bool> visible;
        for (QWidget* decoration : split->decorationViews()) {
            if (dynamic_cast<DecorationView*>(decoration)->belongsToView() == pane)
                visible.append(decoration->isVisible());
        }
        return visible;
    };
    QCOMPARE(visibility(list), (QList<bool>{true, true, true, true}));

    // Decorations and title-bar view have to be hidden when the call returns. The detail pane's
    // new width comes with the layout and is waited for.
    listItem->setCollapsed(true);
    QVERIFY(listItem->isCollapsed());
    QCOMPARE(visibility(list), (QList<bool>{false, false, false, false}));
    QVERIFY(!listPane->titlebarView()->isVisible());
    QVERIFY(!list->isVisible());
    QCOMPARE(visibility(detail), (QList<bool>{true, true, true, true, true}));
    QTRY_COMPARE(detail->width(), 1000);

    listItem->setCollapsed(false);
    QCOMPARE(visibility(list), (QList<bool>{true, true, true, true}));
    QVERIFY(listPane->titlebarView()->isVisible());
    QTRY_COMPARE(list->width(), 225);
    QTRY_COMPARE(detail->width(), 775);

    // The detail pane may not collapse.
    detailItem->setCollapsed(true);
    // makeWindow() calls setCanCollapse(true) for the list item alone, so the request has no
    // effect here.
    QVERIFY(!detailItem->isCollapsed());
    QVERIFY(detail->isVisible());
}

void tst_MainWindow::paneWithoutTitlebarViewGetsItsTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addRow("titled") << u"Quillory"_s;
    // The label is expected even when it has no text to show.
    QTest::addRow("untitled") << QString();
}

void tst_MainWindow::paneWithoutTitlebarViewGetsItsTitle() {
    QFETCH(QString, title);

    auto* detailPane = new PlainPane(title);
    auto controller = makeWindow(new DummyPane(u"List"_s, {}, true), detailPane);
    MainWindow* window = controller->window();
    window->resize(1000, 500);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    SplitViewController* split = controller->splitViewController();

    QList<SmallLabel*> labels;
    for (QWidget* decoration : split->decorationViews()) {
        if (auto* label = qobject_cast<SmallLabel*>(decoration))
            labels.append(label);
    }
    QCOMPARE(labels.size(), 1);
    SmallLabel* label = labels.first();
    QCOMPARE(label->belongsToView().data(), detailPane->view());
    QCOMPARE(label->text(), title);
    QVERIFY(label->alignment() & Qt::AlignHCenter);
    QVERIFY(label->alignment() & Qt::AlignVCenter);
    // Centred over the detail pane's part of the strip (225 to 1000).
    const QRect strip(225, 0, 775, 38);
    // One point of slack, because an odd and an even size have no common centre in whole points.
    QVERIFY(std::abs(label->geometry().center().x() - strip.center().x()) <= 1);
    QVERIFY(std::abs(label->geometry().center().y() - strip.center().y()) <= 1);
    QVERIFY(strip.contains(label->geometry()));
}

void tst_MainWindow::lightDividerSkipsWhitePanes_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("drawn");

    QTest::addRow("no background") << QColor() << true;
    // White is the one colour here that drops the line; the grey of the next row comes close to it
    // and still gets one.
    QTest::addRow("white") << QColor(Qt::white) << false;
    QTest::addRow("light grey") << grey(0.96) << true;
}

void tst_MainWindow::lightDividerSkipsWhitePanes() {
    QFETCH(QColor, background);
    QFETCH(bool, drawn);

    auto* listPane = new DummyPane(u"List"_s, background, true);
    // The decorations are in place once makeWindow() returns, so the window need not be shown for
    // this.
    auto controller = makeWindow(listPane, new PlainPane(u"Detail"_s));
    SplitViewController* split = controller->splitViewController();
    for (QWidget* decoration : split->decorationViews()) {
        auto* asDecoration = dynamic_cast<DecorationView*>(decoration);
        if (asDecoration->belongsToView() != listPane->view())
            continue;
        if (auto* light = qobject_cast<LightDividerView*>(decoration))
            QCOMPARE(light->drawsColor(), drawn);
    }
}

void tst_MainWindow::paneBackgroundFollowsThePane() {
    // A pane that turns from white to dark grey, as the list pane does when the desktop turns dark.
    auto* listPane = new DummyPane(u"List"_s, Qt::white, true);
    auto controller = makeWindow(listPane, new PlainPane(u"Detail"_s));
    MainWindow* window = controller->window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    SplitViewController* split = controller->splitViewController();
    // Looks the views up at each call, so it does not matter whether a new colour goes to the same
    // views or to new ones.
    const auto listDecorations = [&] {
        std::pair<BackgroundView*, LightDividerView*> found{nullptr, nullptr};
        for (QWidget* decoration : split->decorationViews()) {
            if (dynamic_cast<DecorationView*>(decoration)->belongsToView() != listPane->view())
                continue;
            // The second background of a pane is its own; the first is its strip's.
            if (auto* background = qobject_cast<BackgroundView*>(decoration))
                found.first = background;
            if (auto* light = qobject_cast<LightDividerView*>(decoration))
                found.second = light;
        }
        return found;
    };
    QCOMPARE(listDecorations().first->color(), QColor(Qt::white));
    QVERIFY(!listDecorations().second->drawsColor());

    QPalette palette = listPane->view()->palette();
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    listPane->view()->setPalette(palette);
    QTRY_COMPARE(listDecorations().first->color(), QColor(0x2b, 0x2b, 0x2b));
    // Line and background go by the same palette entry: once the pane is no longer white, the line
    // is drawn again.
    QVERIFY(listDecorations().second->drawsColor());
}

void tst_MainWindow::darkPaletteRecoloursDividers_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("divider");
    QTest::addColumn<QColor>("lightDivider");

    QTest::addRow("light") << false << grey(0.87) << grey(0.95);
    QTest::addRow("dark") << true << QColor(Qt::black) << grey(1.0 / 3.0);
}

void tst_MainWindow::darkPaletteRecoloursDividers() {
    QFETCH(bool, dark);
    QFETCH(QColor, divider);
    QFETCH(QColor, lightDivider);

    auto controller = makeWindow(new DummyPane(u"List"_s, {}, true), new PlainPane(u"Detail"_s));
    MainWindow* window = controller->window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Start from the other appearance, so that the switch is what recolours.
    const auto paletteFor = [](bool wantDark) {
        // Dark means a Window colour of 0x2b in each channel with white text; the other roles keep
        // the style's values.
        QPalette palette = QApplication::style()->standardPalette();
        if (wantDark) {
            palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
            palette.setColor(QPalette::WindowText, Qt::white);
        }
        return palette;
    };
    QApplication::setPalette(paletteFor(!dark));
    // Lets the first change be handled on its own before the second one arrives, so that there is
    // something to recolour.
    QApplication::processEvents();
    QApplication::setPalette(paletteFor(dark));

    SplitViewController* split = controller->splitViewController();
    const auto colours = [split] {
        QList<QColor> found;
        for (QWidget* decoration : split->decorationViews()) {
            if (auto* view = qobject_cast<DividerView*>(decoration))
                found.append(view->color());
            if (auto* view = qobject_cast<LightDividerView*>(decoration))
                found.append(view->color());
        }
        return found;
    };
    // decorationViews() groups by kind here: the dividers of both panes come before the light
    // dividers.
    QTRY_COMPARE(colours(), (QList<QColor>{divider, divider, lightDivider, lightDivider}));
}

void tst_MainWindow::screenshotShowsStripAndDividers() {
    // A white list pane with controls in its strip beside a pane that only has a title.
    auto* listPane = new DummyPane(u"Applications"_s, Qt::white, true);
    auto controller = makeWindow(listPane, new PlainPane(u"Quillory"_s));
    MainWindow* window = controller->window();
    window->resize(900, 400);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The controls end at 86 + 130 = 216, which leaves the strip free at x = 220, where its colour
    // is read.
    listPane->first->setGeometry(8, 7, 70, 24);
    listPane->second->setGeometry(86, 7, 130, 24);
    const QImage shot = window->grab().toImage();
    // The picture is written to disk when this variable names a directory; the checks below run
    // either way.
    if (const QString directory = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); !directory.isEmpty())
        shot.save(directory + u"/main-window.png"_s);

    const qreal ratio = shot.devicePixelRatio();
    const auto pixel = [&](int x, int y) { return shot.pixelColor(QPoint(x, y) * ratio); };
    // The divider after the list pane runs through the strip and the content.
    QVERIFY(sameColor(pixel(225, 3), grey(0.87)));
    QVERIFY(sameColor(pixel(225, 300), grey(0.87)));
    // The white pane's colour runs up through its strip, without a line under it.
    QVERIFY(sameColor(pixel(220, 3), Qt::white));
    QVERIFY(sameColor(pixel(220, 37), Qt::white));
    QVERIFY(sameColor(pixel(100, 300), Qt::white));
    // The other pane's strip is in the window-frame colour with its bottom line.
    QVERIFY(sameColor(pixel(890, 3), window->palette().color(QPalette::Window)));
    // x = 890 is near the right edge, away from the title centred over the pane.
    QVERIFY(sameColor(pixel(890, 37), grey(0.95)));
}

// A laptop screen and a larger monitor right of it, so that restored frames have somewhere to be.
int main(int argc, char* argv[]) {
    // Declared before the application, so the folder with the screen description is deleted after
    // it.
    QTemporaryDir directory;
    // Other platforms, and a value that already carries options, are left as they are.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == u"offscreen"_s) {
        QFile configuration(directory.filePath(u"screens.json"_s));
        if (!configuration.open(QIODevice::WriteOnly))
            return 1;
        // The same two rectangles as in framesArePlacedOnAnAvailableScreen_data(), side by side
        // without a gap.
        configuration.write(R"({"screens": [
            {"name": "Laptop", "x": 0, "y": 0, "width": 1440, "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96},
            {"name": "Monitor", "x": 1440, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96,
             "logicalBaseDpi": 96}]})");
        // Closing writes out what is still buffered, before the platform plugin reads the file.
        configuration.close();
        // QApplication loads the platform plugin when it is constructed, so the variable has to be
        // set by then. A ready-made QTest main would leave no room for this step.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(configuration.fileName()));
    }
    QApplication application(argc, argv);
    tst_MainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_MainWindow.moc"
