// The colour a status bar says it draws its own icons in, read from its selection owner on an X server of the
// test's own, with the status bar of the tests that sets _NET_SYSTEM_TRAY_COLORS or leaves it out.
#include "platform/linux/X11SystemTrayColors.h"
#include "support/ChildProcess.h"
#include "support/XServer.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

class tst_X11SystemTrayColors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QString error;
        // One server serves all the tests; a null result means it did not start, and error then
        // says why.
        m_xServer = XServer::start({}, &error);
        QVERIFY2(m_xServer, qPrintable(u"Xvfb did not start: "_s + error));
    }

    // Qt Test calls this after each data row, passed or failed, so no status bar outlives its row.
    // Rows that started none come through here as well.
    void cleanup() { ChildProcess::stop(m_statusBar); }

    void theForegroundIsTheFirstThreeValues_data() {
        QTest::addColumn<QList<quint64>>("values");
        QTest::addColumn<std::optional<QColor>>("expected");
        // Nine more values, three further colours, which must not influence the result.
        const QList<quint64> others{0xcccc, 0, 0, 0xf5f5, 0x7979, 0, 0x4e4e, 0x9a9a, 0x0606};
        QTest::addRow("light grey, then the others")
            << QList<quint64>{0xeeee, 0xeeee, 0xecec} + others
            << std::optional(QColor::fromRgba64(0xeeee, 0xeeee, 0xecec));
        QTest::addRow("black") << QList<quint64>{0, 0, 0} + others << std::optional(QColor(Qt::black));
        QTest::addRow("the foreground alone")
            << QList<quint64>{0xffff, 0xffff, 0xffff} << std::optional(QColor(Qt::white));
        QTest::addRow("nothing") << QList<quint64>{} << std::optional<QColor>();
        QTest::addRow("two values") << QList<quint64>{0xffff, 0xffff} << std::optional<QColor>();
        // 0x10000 is 65536, one more than a 16-bit channel holds. Cut down to 16 bits it would
        // become 0 and the row would read as black, so it has to give no colour instead.
        QTest::addRow("a value beyond 65535")
            << QList<quint64>{0x10000, 0, 0} + others << std::optional<QColor>();
    }
    void theForegroundIsTheFirstThreeValues() {
        QFETCH(QList<quint64>, values);
        QFETCH(std::optional<QColor>, expected);
        QCOMPARE(X11SystemTrayColors::foregroundIn(values), expected);
    }

    void aStatusBarsColoursAreReadFromItsSelectionOwner_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<QColor>>("expected");
        // The arguments have 8 bits a channel, the property 16. QColor widens 0xee to 0xeeee, so
        // the values read must match at that width.
        QTest::addRow("light icons") << QStringList{u"--background"_s, u"202020"_s, u"--foreground"_s,
                                                    u"eeeeec"_s}
                                     << std::optional(QColor(0xee, 0xee, 0xec));
        QTest::addRow("dark icons") << QStringList{u"--background"_s, u"e8e8e7"_s, u"--foreground"_s,
                                                   u"2e3436"_s}
                                    << std::optional(QColor(0x2e, 0x34, 0x36));
        QTest::addRow("no word") << QStringList{u"--background"_s, u"202020"_s} << std::optional<QColor>();
    }
    void aStatusBarsColoursAreReadFromItsSelectionOwner() {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<QColor>, expected);
        const QString program = qEnvironmentVariable("QUILLORY_FIXTURE_STATUS_BAR");
        QVERIFY2(QFileInfo::exists(program), "QUILLORY_FIXTURE_STATUS_BAR names no program");
        // Nobody owns the selection yet, which also shows that the status bar of the row before
        // has gone.
        QCOMPARE(X11SystemTrayColors::foreground(m_xServer->name()), std::nullopt);
        m_statusBar.setProcessEnvironment(m_xServer->environment());
        m_statusBar.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ChildProcess::endWithThisProgram(m_statusBar);
        m_statusBar.start(program, arguments);
        // The colour is read only after the "ready " line, since an earlier look could find no
        // owner. Error output is forwarded, so it cannot mix with that line.
        QVERIFY(m_statusBar.waitForReadyRead(10000));
        QVERIFY(m_statusBar.readLine().startsWith("ready "));
        QCOMPARE(X11SystemTrayColors::foreground(m_xServer->name()), expected);
        // Once the status bar has gone, nobody says anything.
        ChildProcess::stop(m_statusBar);
        // Retried, because the server may notice the lost client a little after the process has
        // ended.
        QTRY_COMPARE(X11SystemTrayColors::foreground(m_xServer->name()), std::nullopt);
    }

    void withoutADisplayNothingIsSaid() {
        // A display name without a server gives the same empty answer as a silent status bar.
        QCOMPARE(X11SystemTrayColors::foreground(XServer::unusedDisplayName()), std::nullopt);
    }

private:
    std::unique_ptr<XServer> m_xServer;
    QProcess m_statusBar;
};

// There is no QGuiApplication, so the display read is the one named in the call.
QTEST_GUILESS_MAIN(tst_X11SystemTrayColors)
#include "tst_X11SystemTrayColors.moc"
