#include "core/platform/Log.h"

#include <QScopeGuard>
#include <QTest>
#include <cstdio>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;

class tst_Log : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void debugForm_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain") << u"Backing up to destination: /x"_s
                               << u"\"Backing up to destination: /x\""_s;
        QTest::addRow("quotes") << u"say \"hi\" it's"_s << u"\"say \\\"hi\\\" it\\'s\""_s;
        QTest::addRow("backslash") << u"a\\b"_s << u"\"a\\\\b\""_s;
        QTest::addRow("controls") << u"a\tb\nc\rd"_s << u"\"a\\tb\\nc\\rd\""_s;
        QTest::addRow("other control") << u"\u001B[0m"_s << u"\"\\u{1B}[0m\""_s;
        QTest::addRow("non-ASCII kept") << u"Caf\u00E9 \U0001F600"_s << u"\"Caf\u00E9 \U0001F600\""_s;
        QTest::addRow("empty") << QString() << u"\"\""_s;
    }
    void debugForm() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Log::debugForm(text), expected);
    }

    // Read through a pipe, as a service manager reads a log, each line shows while the program still runs:
    // the child writes two lines and then waits until this side has read them.
    void linesReachAPipeAtOnce() {
        int output[2];
        int release[2];
        QVERIFY(::pipe(output) == 0);
        QVERIFY(::pipe(release) == 0);
        const QString longText(100000, u'x'); // more than any stdio buffer and than the pipe holds
        std::fflush(stdout);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            ::close(output[0]);
            ::close(output[1]);
            ::close(release[1]);
            Log::write(u"\U0001F36B Synced \"Editor\""_s);
            Log::write(longText);
            char byte = 0;
            (void)!::read(release[0], &byte, 1); // returns when the test closes its end
            Log::write(u"after"_s);
            ::_exit(0);
        }
        ::close(output[1]);
        ::close(release[0]);
        const auto reap = qScopeGuard([&] {
            ::close(release[1]);
            ::close(output[0]);
            int status = 0;
            ::waitpid(child, &status, 0);
        });

        QByteArray received;
        const auto readUntil = [&](qsizetype lines) {
            while (received.count('\n') < lines) {
                pollfd readable{output[0], POLLIN, 0};
                if (::poll(&readable, 1, 10000) != 1)
                    return false;
                char buffer[65536];
                const ssize_t count = ::read(output[0], buffer, sizeof buffer);
                if (count <= 0)
                    return false;
                received.append(buffer, count);
            }
            return true;
        };
        QVERIFY2(readUntil(2), received.left(200).constData());
        int status = 0;
        QCOMPARE(::waitpid(child, &status, WNOHANG), 0); // still waiting for us
        QCOMPARE(received, "\"\U0001F36B Synced \\\"Editor\\\"\"\n\"" + longText.toUtf8() + "\"\n");
        ::close(release[1]);
        release[1] = -1;
        QVERIFY(readUntil(3));
        QVERIFY(received.endsWith("\n\"after\"\n"));
    }
};

QTEST_APPLESS_MAIN(tst_Log)
#include "tst_Log.moc"
