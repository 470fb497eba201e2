// The application list with 5,000 rows (offscreen): the widgets the collection view creates against the rows
// it shows, and the update after one row changed (diff, batch update and the repaint that follows, animation
// off) against one 16 ms frame. Usage: bench_list_reload
#include "core/controllers/IconController.h"
#include "core/platform/QtDispatch.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"
#include "gui/features/list/ApplicationListItemViewController.h"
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
    std::printf("reload after one row changed, %d rows: %.2f ms (frame 16 ms, ratio %.2f)\n", rowCount,
                median, median / 16.0);
    return 0;
}
