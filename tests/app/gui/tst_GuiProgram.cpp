// `quillory` without a subcommand needs a display; without one it says so in one line.
#include "app/gui/GuiProgram.h"
#include "support/ScopedEnvironment.h"

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

class tst_GuiProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutADisplayItSaysSoInOneLine() {
        // Starts from the full environment, so the program still finds its libraries, and takes
        // out just the three variables that hasDisplay() is tested with below.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
            environment.remove(name);
        QProcess program;
        program.setProcessEnvironment(environment);
        // The test runner has to set QUILLORY_BINARY. When it is missing the path is empty,
        // nothing starts and the wait below fails.
        program.start(qEnvironmentVariable("QUILLORY_BINARY"), {});
        QVERIFY(program.waitForFinished(30000));
        // Checked before the exit code, which means nothing after a crash. Qt aborts when it
        // cannot load a platform plugin, so the program has to notice the missing display before
        // it creates its GUI application.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        const QString error = QString::fromUtf8(program.readAllStandardError());
        // Ending in a newline and holding exactly one means one complete line.
        QVERIFY2(error.endsWith(u'\n') && error.count(u'\n') == 1, qPrintable(error));
        QVERIFY2(error.contains(u"quillory --help"_s), qPrintable(error));
    }

    void hasDisplay_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("has");
        QTest::addRow("nothing") << QString() << QString() << QString() << false;
        QTest::addRow("X11") << u":5"_s << QString() << QString() << true;
        QTest::addRow("Wayland") << QString() << u"wayland-0"_s << QString() << true;
        QTest::addRow("offscreen") << QString() << QString() << u"offscreen"_s << true;
        // Naming a platform is not enough by itself: xcb needs an X11 display, offscreen needs
        // none.
        QTest::addRow("xcb without a display") << QString() << QString() << u"xcb"_s << false;
    }
    void hasDisplay() {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, platform);
        QFETCH(bool, has);
        const auto value = [](const QString& text) { return text.isEmpty() ? QByteArray() : text.toUtf8(); };
        // The three guards are named so that they last until hasDisplay() has been called; unnamed
        // ones would end at their own semicolon.
        const test::ScopedEnvironment x11("DISPLAY", value(display));
        const test::ScopedEnvironment waylandDisplay("WAYLAND_DISPLAY", value(wayland));
        const test::ScopedEnvironment qpa("QT_QPA_PLATFORM", value(platform));
        QCOMPARE(GuiProgram::hasDisplay(), has);
    }
};

// Without a GUI application the test itself can run where there is no display.
QTEST_GUILESS_MAIN(tst_GuiProgram)
#include "tst_GuiProgram.moc"
