// quillory_view_demo [--rows N] [--synced-every K] [--search TEXT] [--dark] [--screenshot FILE]
// Shows the main window with the list pane on the program's own controllers over a throw-away destination,
// listing N generated applications (every K-th one synced). With --screenshot it writes the window to FILE as
// PNG once it has been laid out and the row icons have arrived, and quits.
#include "TemporaryComposition.h"
#include "core/platform/NotificationCenter.h"
#include "gui/features/list/ListContainerViewController.h"
#include "gui/features/list/ListFeatureViewController.h"
#include "gui/features/list/ListSearchViewController.h"
#include "gui/views/common/SearchField.h"
#include "gui/views/common/ViewController.h"
#include "gui/views/window/MainWindow.h"
#include "gui/views/window/SplitViewItem.h"
#include "gui/views/window/WindowController.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStyle>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

QPalette darkPalette() {
    // Starting from the style's palette keeps a usable color for the roles not set below. It needs
    // an existing QApplication.
    QPalette palette = QApplication::style()->standardPalette();
    const QColor text(0xe8, 0xe8, 0xe8);
    // The three groups get identical colors, so disabled text looks like active text in these
    // roles.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        palette.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        palette.setColor(group, QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
        palette.setColor(group, QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8a));
        palette.setColor(group, QPalette::Highlight, QColor(0x2f, 0x7a, 0xe5));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return palette;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption rowsOption(u"rows"_s, u"How many generated applications to list."_s, u"N"_s,
                                        u"40"_s);
    const QCommandLineOption syncedOption(u"synced-every"_s, u"Mark every K-th application synced."_s, u"K"_s,
                                          u"4"_s);
    const QCommandLineOption searchOption(u"search"_s, u"Type TEXT into the search field."_s, u"TEXT"_s);
    const QCommandLineOption darkOption(u"dark"_s, u"Show the window in a dark palette."_s);
    const QCommandLineOption screenshotOption(u"screenshot"_s, u"Write the window to FILE (PNG) and quit."_s,
                                              u"FILE"_s);
    parser.addOptions({rowsOption, syncedOption, searchOption, darkOption, screenshotOption});
    // Prints the help or an error and ends the process itself on --help or an unknown option, so
    // nothing below runs then.
    parser.process(application);
    // Set before any widget exists, so the whole window is created with these colors.
    if (parser.isSet(darkOption))
        QApplication::setPalette(darkPalette());

    // Declared before the feature and the window controller, so it is destroyed after them.
    TemporaryComposition composition;
    // toInt() yields 0 for text that is not a number, which means no rows or no marks. The
    // defaults give 40 applications, ten of them marked: indexes 1, 5, up to 37.
    const QList<Application> applications = composition.applications(
        parser.value(rowsOption).toInt(), u"Application"_s, parser.value(syncedOption).toInt());
    std::unique_ptr<ListFeatureViewController> feature = composition.makeListFeature();
    // The split view item receives the released pointer, so this plain one is kept for the calls
    // to the list further down.
    ListFeatureViewController* list = feature.get();
    auto* listItem = new SplitViewItem(feature.release());
    listItem->setHoldingPriority(225);
    // Equal minimum and maximum fix the list at 225 wide; a change in window width goes to the
    // detail side.
    listItem->setMinimumThickness(225);
    listItem->setMaximumThickness(225);
    listItem->setCanCollapse(true);
    // An empty controller with just a title fills the detail side, since the demo is about the
    // list.
    auto* detail = new ViewController;
    detail->setTitle(u"Quillory"_s);
    auto* detailItem = new SplitViewItem(detail);
    detailItem->setMinimumThickness(320);

    auto* window = new MainWindow(composition.notificationCenter(), composition.defaults());
    window->configure();
    WindowController windowController(window, {listItem, detailItem});
    windowController.setFrameAutosaveName(u"QuilloryMainWindow"_s);
    window->resize(960, 600);
    windowController.showWindow();
    // The applications are handed over explicitly once the window is shown; creating the marks and
    // folders alone does not put rows in the list.
    list->reload(applications);
    // The text goes into the actual search field after the rows are loaded, so the filtering takes
    // the field's own route instead of a shortcut for the demo.
    if (parser.isSet(searchOption))
        list->containerViewController().searchViewController().searchField()->setText(
            parser.value(searchOption));

    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        // The timer can fire only once exec() below runs the event loop, which leaves 1200 ms for
        // layout and icons. The file name is captured by value because the local variable is gone
        // by then.
        QTimer::singleShot(1200, &application, [&application, window, file] {
            // The exit code tells a calling script the result: 0 if the PNG was saved, 1 if saving
            // failed.
            application.exit(window->grab().save(file, "PNG") ? 0 : 1);
        });
    }
    // Without --screenshot this runs until the application quits in the usual way.
    return application.exec();
}
