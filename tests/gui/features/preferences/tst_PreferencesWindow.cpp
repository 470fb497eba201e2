#include "core/models/Settings.h"
#include "core/platform/PlistUserDefaults.h"
#include "gui/features/preferences/PreferencesWindow.h"
#include "gui/features/preferences/PreferencesWindowDelegate.h"
#include "support/TemporaryTree.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;
using quillory::test::TemporaryTree;

namespace {

// The program's settings file, counting every read of a setting.
class CountingDefaults final : public UserDefaults {
public:
    explicit CountingDefaults(const QString& path) : m_file(path) {}

    int reads() const { return m_reads; }

    std::optional<QUrl> url(const QString& key) const override {
        ++m_reads;
        return m_file.url(key);
    }
    std::expected<void, Error> setUrl(const QString& key, const QUrl& url) override {
        return m_file.setUrl(key, url);
    }
    bool boolean(const QString& key) const override {
        ++m_reads;
        return m_file.boolean(key);
    }
    std::expected<void, Error> setBoolean(const QString& key, bool value) override {
        return m_file.setBoolean(key, value);
    }
    std::optional<QString> string(const QString& key) const override {
        ++m_reads;
        return m_file.string(key);
    }
    std::expected<void, Error> setString(const QString& key, const QString& value) override {
        return m_file.setString(key, value);
    }
    std::optional<PlistValue> value(const QString& key) const override {
        ++m_reads;
        return m_file.value(key);
    }
    std::expected<void, Error> change(const QString& key, const Change& change) override {
        return m_file.change(key, change);
    }
    std::unique_ptr<ObservationToken> observeChanges(std::function<void()> changed) override {
        return m_file.observeChanges(std::move(changed));
    }

private:
    PlistUserDefaults m_file;
    mutable int m_reads = 0;
};

class FixedDelegate final : public PreferencesWindowDelegate {
public:
    void chooseDestination() override {}
    bool startsAtLogin() const override { return m_starts; }
    void setStartsAtLogin(bool starts) override { m_starts = starts; }
    QList<Application> applications() const override { return m_applications; }

    bool m_starts = false;
    QList<Application> m_applications{
        Application(QUrl::fromLocalFile(u"/Applications/Notes.app"_s),
                    ApplicationPropertyList(u"1"_s, u"com.example.notes"_s, u"Notes"_s, std::nullopt,
                                            u"/Applications/Notes.app/Contents/Info.plist"_s, u"1.0"_s),
                    Preferences(u"com.example.notes.plist"_s, std::nullopt, PreferenceKind::library,
                                QUrl::fromLocalFile(u"/Library/Preferences/com.example.notes.plist"_s)),
                    false)};
};

void send(QWidget* window, QEvent::Type type) {
    QEvent event(type);
    QCoreApplication::sendEvent(window, &event);
}

} // namespace

class tst_PreferencesWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The settings are read once each time the window comes into view: a show and the activation that
    // follows it read them once; coming back after the user was elsewhere, or after the window was hidden,
    // reads them again and shows what changed meanwhile.
    void theSettingsAreReadOnceEachTimeTheWindowComesIntoView() {
        TemporaryTree tree;
        CountingDefaults defaults(tree.path(u"settings.plist"_s));
        FixedDelegate delegate;
        PreferencesWindow window(defaults, delegate);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        send(&window, QEvent::WindowActivate);
        const int opened = defaults.reads();
        QVERIFY(opened > 0);
        send(&window, QEvent::WindowActivate);
        QCOMPARE(defaults.reads(), opened);

        // Another program changes a setting while the user is elsewhere; no events run before the user is
        // back, so the window's own watch of the file has not told it yet.
        PlistUserDefaults elsewhere(tree.path(u"settings.plist"_s));
        send(&window, QEvent::WindowDeactivate);
        QVERIFY(Settings(elsewhere).setBackupWhenIdle(true));
        send(&window, QEvent::WindowActivate);
        QVERIFY(defaults.reads() > opened);
        QVERIFY(window.backupWhenIdleBox()->isChecked());
        const int back = defaults.reads();
        send(&window, QEvent::WindowActivate);
        QCOMPARE(defaults.reads(), back);

        window.hide();
        QVERIFY(Settings(elsewhere).setBackupWhenIdle(false));
        window.show();
        QVERIFY(!window.backupWhenIdleBox()->isChecked());
    }

    // A setting changed elsewhere while the window is open and active shows without the window going away;
    // the excluded keys' list keeps the row the keyboard is on while its rows stay the same.
    void aChangeElsewhereShowsWhileTheWindowIsOpen() {
        TemporaryTree tree;
        CountingDefaults defaults(tree.path(u"settings.plist"_s));
        PlistUserDefaults elsewhere(tree.path(u"settings.plist"_s));
        QVERIFY(Settings(elsewhere).addExcludedKeys(u"com.example.notes"_s, {u"Recent"_s, u"Window"_s}));
        FixedDelegate delegate;
        PreferencesWindow window(defaults, delegate);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QListWidget* list = window.excludedKeysList();
        QCOMPARE(list->item(1)->text(), u"Window"_s);
        list->setCurrentRow(1);
        QListWidgetItem* current = list->currentItem();

        const QUrl destination = QUrl::fromLocalFile(tree.makeDirectory(u"Cloud"_s));
        QVERIFY(Settings(elsewhere).setDestination(destination));
        QTRY_COMPARE(window.destinationLabel()->text(), destination.toLocalFile());
        QCOMPARE(list->currentItem(), current);

        QVERIFY(Settings(elsewhere).addExcludedKeys(u"com.example.notes"_s, {u"Zoom"_s}));
        QTRY_COMPARE(list->item(2)->text(), u"Zoom"_s);
        QCOMPARE(list->currentItem()->text(), u"Window"_s);
    }
};

QTEST_MAIN(tst_PreferencesWindow)
#include "tst_PreferencesWindow.moc"
