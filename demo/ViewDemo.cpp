// quillory_view_demo [--rows N] [--screenshot FILE]
// Shows the main window with N generated applications in the list. With --screenshot it writes the window to
// FILE as PNG once it has been laid out, and quits.
#include "core/controllers/IconController.h"
#include "core/models/Application.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/QtDispatch.h"
#include "gui/views/collection/CollectionViewDelegate.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"
#include "gui/views/common/ViewController.h"
#include "gui/features/list/ApplicationListItemViewController.h"
#include "gui/views/window/MainWindow.h"
#include "gui/views/window/SplitViewItem.h"
#include "gui/views/window/WindowController.h"
#include "platform/linux/LinuxSystemFolders.h"
#include "platform/linux/LinuxWorkspace.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

const QStringList names{u"Calendar"_s, u"Notes"_s,  u"Sketchbook"_s, u"Terminal"_s,   u"Mail"_s,
                        u"Weather"_s,  u"Photos"_s, u"Music"_s,      u"Text Editor"_s, u"Maps"_s};

QList<ApplicationListItemModel> generatedRows(int count) {
    QList<ApplicationListItemModel> rows;
    for (int index = 0; index < count; ++index) {
        const QString name = names[index % names.size()] + (index < names.size() ? QString() : u" %1"_s.arg(index));
        const QString identifier = u"com.example.app%1"_s.arg(index);
        const QString version = u"%1.%2"_s.arg(1 + index % 4).arg(index % 10);
        const QString build = index % 3 == 0 ? QString::number(400 + index) : QString();
        const Application application(
            QUrl::fromLocalFile(u"/Applications/"_s + name + u".app"_s),
            ApplicationPropertyList(build, identifier, name, std::nullopt,
                                    u"/Applications/"_s + name + u".app/Contents/Info.plist"_s, version),
            Preferences(identifier + u".plist"_s, std::nullopt, PreferenceKind::library,
                        QUrl::fromLocalFile(u"/Library/Preferences/"_s + identifier + u".plist"_s)),
            false);
        const QString subtitle = build.isEmpty() ? version : version + u" ("_s + build + u')';
        rows.append(ApplicationListItemModel(name, subtitle, index % 4 == 1, application));
    }
    return rows;
}

// The list feature loads each row's icon when the row is about to show; the demo gives every row the generic one.
class GenericIcons final : public CollectionViewDelegate {
public:
    void willDisplayItem(CollectionView&, CollectionViewItem& item, int) override {
        if (auto* row = qobject_cast<ApplicationListItem*>(&item))
            row->setIcon(m_icon);
    }

private:
    QImage m_icon{u":/icons/GenericApplication.png"_s};
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption rowsOption(u"rows"_s, u"How many generated applications to list."_s, u"N"_s, u"40"_s);
    const QCommandLineOption screenshotOption(u"screenshot"_s, u"Write the window to FILE (PNG) and quit."_s,
                                              u"FILE"_s);
    parser.addOptions({rowsOption, screenshotOption});
    parser.process(application);

    // The window keeps its frame in settings of its own, never in the user's.
    QTemporaryDir settings;
    PlistUserDefaults defaults(settings.filePath(u"demo.plist"_s));
    NotificationCenter notificationCenter;
    QtDispatch dispatch;
    LinuxSystemFolders folders;
    LinuxWorkspace workspace;
    IconController icons(folders, workspace, dispatch);

    auto* list = new ApplicationListItemViewController(std::nullopt, CollectionViewLayoutFactory().listLayout(), icons);
    GenericIcons rowIcons;
    list->collectionView()->setDelegate(&rowIcons);
    auto* listItem = new SplitViewItem(list);
    listItem->setHoldingPriority(225);
    listItem->setMinimumThickness(225);
    listItem->setMaximumThickness(225);
    listItem->setCanCollapse(true);
    auto* detail = new ViewController;
    detail->setTitle(u"Quillory"_s);
    auto* detailItem = new SplitViewItem(detail);
    detailItem->setMinimumThickness(320);

    auto* window = new MainWindow(notificationCenter, defaults);
    window->configure();
    WindowController windowController(window, {listItem, detailItem});
    windowController.setFrameAutosaveName(u"QuilloryMainWindow"_s);
    window->resize(960, 600);
    list->reload(generatedRows(parser.value(rowsOption).toInt()));
    windowController.showWindow();
    list->collectionView()->selectItems({0}, CollectionView::ScrollPosition::nearestEdge);

    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        QTimer::singleShot(800, &application, [&application, window, file] {
            application.exit(window->grab().save(file, "PNG") ? 0 : 1);
        });
    }
    return application.exec();
}
