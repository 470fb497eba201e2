// A keystroke in the list's search field over N applications (offscreen), on the program's own controllers
// over a throw-away destination with every fourth application synced: from the key event to the rows shown
// (filter, rows with the synced marks of the last reload, diff, batch update, selection, the repaint that
// follows; animation off), for each key of typing a query, deleting it again and clearing the field. Against
// a floor measured in the same run, key for key: the filter alone over the same lower-cased names and
// identifiers. The 16 ms of one frame is printed beside, as a budget.
// Usage: bench_list_search [applications]   (default: 5000)
#include "TemporaryComposition.h"
#include "gui/features/list/ApplicationListItemViewController.h"
#include "gui/features/list/ListContainerViewController.h"
#include "gui/features/list/ListFeatureViewController.h"
#include "gui/features/list/ListSearchViewController.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/common/SearchField.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

// Names that share some letters and differ in others, so that each further letter of a query drops
// part of the rows.
const QStringList words{u"Notes"_s,      u"Mail"_s,      u"Calendar"_s, u"Photos"_s,    u"Music"_s,
                        u"Maps"_s,       u"Terminal"_s,  u"Sketch"_s,   u"Weather"_s,   u"Editor"_s,
                        u"Browser"_s,    u"Player"_s,    u"Studio"_s,   u"Viewer"_s,    u"Reader"_s,
                        u"Clock"_s,      u"Books"_s,     u"Podcasts"_s, u"Keynote"_s,   u"Numbers"_s,
                        u"Pages"_s,      u"Console"_s,   u"Archive"_s,  u"Finder"_s,    u"Preview"_s,
                        u"Stocks"_s,     u"Contacts"_s,  u"Messages"_s, u"Reminders"_s, u"Shortcuts"_s,
                        u"Translate"_s,  u"Voice"_s,     u"Home"_s,     u"News"_s,      u"Chess"_s,
                        u"Dictionary"_s, u"Font Book"_s, u"Grapher"_s,  u"Journal"_s,   u"Passwords"_s,
                        u"Screens"_s,    u"Tips"_s,      u"Wallet"_s,   u"Xcode"_s,     u"Zoom"_s,
                        u"Slack"_s,      u"Figma"_s,     u"Docker"_s,   u"Spotify"_s,   u"Transmit"_s};

// One key to send. The text is empty for keys that insert nothing, and the printed table relies on
// that to name them.
struct Keystroke {
    Qt::Key key;
    QString text;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    CollectionView::setAnimationDuration(0);

    const int applicationCount = argc > 1 ? std::atoi(argv[1]) : 5000;
    TemporaryComposition composition;
    QList<Application> applications;
    for (const QString& word : words)
        applications += composition.applications(applicationCount / static_cast<int>(words.size()), word, 4);
    std::unique_ptr<ListFeatureViewController> list = composition.makeListFeature();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list->view());
    window.resize(225, 600);
    window.show();
    list->reload(applications);
    QApplication::processEvents();
    SearchField* field = list->containerViewController().searchViewController().searchField();
    field->setFocus();
    QApplication::processEvents();

    // Typing "note 4" narrows from every row with an "n" to a few; deleting widens it again.
    std::vector<Keystroke> keys;
    for (const QChar c : u"note 4"_s)
        keys.push_back({Qt::Key(c.toUpper().unicode()), QString(c)});
    for (int i = 0; i < 6; ++i)
        keys.push_back({Qt::Key_Backspace, QString()});
    for (const QChar c : u"c"_s)
        keys.push_back({Qt::Key(c.toUpper().unicode()), QString(c)});
    keys.push_back({Qt::Key_Escape, QString()});

    std::vector<std::pair<QString, QString>> searchKeys;
    for (const Application& application : applications)
        searchKeys.emplace_back(application.propertyList().bundleName().toLower(),
                                application.propertyList().bundleIdentifier().toLower());
    std::vector<double> times;
    std::vector<double> floors;
    long long floorFound = 0;
    QString typed;
    for (int round = 0; round < 5; ++round) {
        for (const Keystroke& keystroke : keys) {
            QElapsedTimer timer;
            timer.start();
            // The query the key leaves in the field.
            if (keystroke.key == Qt::Key_Escape)
                typed.clear();
            else if (keystroke.key == Qt::Key_Backspace)
                typed.chop(1);
            else
                typed += keystroke.text;
            const QString query = typed.toLower();
            for (const auto& [name, identifier] : searchKeys)
                floorFound += query.isEmpty() || name.contains(query) || identifier.contains(query) ? 1 : 0;
            floors.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            timer.start();
            QKeyEvent press(QEvent::KeyPress, keystroke.key, Qt::NoModifier, keystroke.text);
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, keystroke.key, Qt::NoModifier, keystroke.text);
            QApplication::sendEvent(field, &release);
            QApplication::processEvents();
            times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            if (round == 0)
                std::printf(
                    "  %-10s %5lld rows  %6.2f ms\n",
                    qPrintable(keystroke.text.isEmpty()
                                   ? (keystroke.key == Qt::Key_Escape ? u"escape"_s : u"backspace"_s)
                                   : u"'"_s + keystroke.text + u"'"_s),
                    static_cast<long long>(
                        list->containerViewController().listViewController().dataSource().models().size()),
                    times.back());
        }
    }
    std::sort(times.begin(), times.end());
    std::sort(floors.begin(), floors.end());
    const double median = times[times.size() / 2];
    const double worst = times.back();
    const double floor = floors[floors.size() / 2];
    const auto widgets = window.findChildren<QWidget*>().size();
    std::printf(
        "a keystroke over %d applications: median %.2f ms, slowest %.2f ms, %zu keys; floor (the filter "
        "alone) median %.3f ms: ratio %.1fx; budget 16 ms (one frame): median %.2f of it, slowest %.2f; "
        "%lld widgets in the pane (%lld)\n",
        static_cast<int>(applications.size()), median, worst, times.size(), floor, median / floor,
        median / 16.0, worst / 16.0, static_cast<long long>(widgets), floorFound % 10);
    return 0;
}
