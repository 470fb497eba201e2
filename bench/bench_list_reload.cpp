// The application list with 5,000 rows (offscreen): the widgets the collection view creates against the rows
// it shows, and the update after one row changed (diff, batch update and the repaint that follows, animation
// off) against one 16 ms frame. Then the list pane itself on the program's own controllers: a new catalogue
// of 5,000 applications with ten changes (four read anew, three gone, three new) handed to it as the launch
// coordinator does, from the call to the rows shown and the selection restored (sort, the one listing of the
// Backup folder, rows, diff, batch update, repaint), against the same frame. Usage: bench_list_reload
#include "TemporaryComposition.h"
#include "core/controllers/IconController.h"
#include "core/platform/QtDispatch.h"
#include "gui/features/list/ApplicationListItemViewController.h"
#include "gui/features/list/ListFeatureViewController.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"
#include "platform/linux/LinuxSystemFolders.h"
#include "platform/linux/LinuxWorkspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

constexpr int rowCount = 5000;
constexpr int paneHeight = 600;

ApplicationListItemModel makeModel(int index, bool synced) {
    const QString name = u"Application %1"_s.arg(index, 4, 10, QChar(u'0'));
    const QString identifier = u"com.vendor%1.app%2"_s.arg(index % 97).arg(index);
    Application application(
        QUrl::fromLocalFile(u"/Applications/%1.app"_s.arg(name)),
        ApplicationPropertyList(u"450"_s, identifier, name, std::nullopt,
                                u"/Applications/%1.app/Contents/Info.plist"_s.arg(name),
                                u"2.%1"_s.arg(index % 10)),
        Preferences(identifier + u".plist"_s, std::nullopt, PreferenceKind::library,
                    QUrl::fromLocalFile(u"/home/user/Library/Preferences/%1.plist"_s.arg(identifier))),
        false);
    return ApplicationListItemModel(name, u"2.%1 (450)"_s.arg(index % 10), synced, application);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    CollectionView::setAnimationDuration(0);

    LinuxSystemFolders folders;
    LinuxWorkspace workspace;
    QtDispatch dispatch;
    IconController icons(folders, workspace, dispatch);
    ApplicationListItemViewController list(std::nullopt, CollectionViewLayoutFactory().listLayout(), icons);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list.view());
    window.resize(225, paneHeight);
    window.show();
    QApplication::processEvents();

    QList<ApplicationListItemModel> plain;
    for (int i = 0; i < rowCount; ++i)
        plain.append(makeModel(i, false));
    QList<ApplicationListItemModel> changed = plain;
    changed[3] = makeModel(3, true);

    list.reload(plain);
    QApplication::processEvents();
    const auto widgets = [&] { return window.findChildren<ApplicationListItem*>().size(); };
    const int visibleRows = static_cast<int>(std::ceil(paneHeight / 41.0));
    const qsizetype created = widgets();
    std::printf("%d rows in a %d-point pane: %lld row widgets for %d visible rows (margin %lld)\n", rowCount,
                paneHeight, static_cast<long long>(created), visibleRows,
                static_cast<long long>(created - visibleRows));

    std::vector<double> times;
    for (int run = 0; run < 41; ++run) {
        const QList<ApplicationListItemModel>& next = run % 2 == 0 ? changed : plain;
        QElapsedTimer timer;
        timer.start();
        list.reload(next);
        QApplication::processEvents();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("row widgets after %zu one-row reloads: %lld\n", times.size(),
                static_cast<long long>(widgets()));
    std::printf("reload after one row changed, %d rows: %.2f ms (budget one frame, 16 ms: %.2f of it)\n",
                rowCount, median, median / 16.0);

    // The pane, with a catalogue as discovery delivers it: unsorted, every fourth application synced.
    TemporaryComposition composition;
    QList<Application> catalogue = composition.applications(rowCount, u"Application"_s, 4);
    std::reverse(catalogue.begin(), catalogue.end());
    QList<Application> next = catalogue;
    for (const int index : {100, 1700, 2900, 4400}) {
        const Application& old = next.at(index);
        const ApplicationPropertyList& plist = old.propertyList();
        next[index] = Application(old.url(),
                                  ApplicationPropertyList(plist.buildVersion(), plist.bundleIdentifier(),
                                                          plist.bundleName(), plist.defaultsDomain(),
                                                          plist.path(), plist.versionString() + u".1"_s),
                                  old.preferences(), old.needsFullDiskAccess());
    }
    for (const int index : {4000, 2000, 10})
        next.removeAt(index);
    next += composition.applications(3, u"Added"_s);

    std::unique_ptr<ListFeatureViewController> pane = composition.makeListFeature();
    QWidget paneWindow;
    auto* paneLayout = new QVBoxLayout(&paneWindow);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(pane->view());
    paneWindow.resize(225, paneHeight);
    paneWindow.show();
    pane->reload(catalogue);
    QApplication::processEvents();
    // A selection in the middle, which every new catalogue keeps.
    pane->collectionView()->selectItems({2500}, CollectionView::ScrollPosition::nearestEdge);
    QApplication::processEvents();

    std::vector<double> paneTimes;
    for (int run = 0; run < 41; ++run) {
        QElapsedTimer timer;
        timer.start();
        pane->reload(run % 2 == 0 ? next : catalogue);
        QApplication::processEvents();
        paneTimes.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(paneTimes.begin(), paneTimes.end());
    const double paneMedian = paneTimes[paneTimes.size() / 2];
    const qsizetype paneWidgets = paneWindow.findChildren<ApplicationListItem*>().size();
    std::printf("list pane, new catalogue of %d applications with ten changes: %.2f ms (budget one frame, 16 "
                "ms: %.2f of it), "
                "slowest %.2f ms; %lld row widgets for %d visible rows\n",
                rowCount, paneMedian, paneMedian / 16.0, paneTimes.back(),
                static_cast<long long>(paneWidgets), visibleRows);
    return 0;
}
