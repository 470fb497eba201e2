/*
 * Checks the form of log lines, the filtering by category and where and when the lines come out. A
 * text is turned into a quoted, escaped form and leaves as one line on standard output, or on
 * standard error while a scope object lives. The tests look at real descriptors: output is
 * captured, standard error is swapped for a file, and a forked child writes into a pipe. Filter
 * rules and descriptors belong to the whole process, so each change to them here is undone by a
 * guard or stays within the child.
 */
#include "core/platform/Log.h"
#include "support/StandardOutputCapture.h"

#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using quillory::test::StandardOutputCapture;

class tst_Log : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void debugForm_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain") << u"Backing up to destination: /x"_s
                               << u"\"Backing up to destination: /x\""_s;
        // The apostrophe is escaped along with the double quote, although the text is wrapped in
        // double quotes.
        QTest::addRow("quotes") << u"say \"hi\" it's"_s << u"\"say \\\"hi\\\" it\\'s\""_s;
        QTest::addRow("backslash") << u"a\\b"_s << u"\"a\\\\b\""_s;
        QTest::addRow("controls") << u"a\tb\nc\rd"_s << u"\"a\\tb\\nc\\rd\""_s;
        QTest::addRow("other control") << u"\u001B[0m"_s << u"\"\\u{1B}[0m\""_s;
        // U+009B begins a terminal control sequence just as ESC [ does, so the range above ASCII
        // has to be escaped as well.
        QTest::addRow("C1 control") << u"a\u009B2Jb\u0085"_s << u"\"a\\u{9B}2Jb\\u{85}\""_s;
        // Behind U+202E a display runs right to left, so "fdp.exe" would look like "exe.pdf"; the
        // escape shows the true order of the characters.
        QTest::addRow("bidirectional overrides and isolates")
            << u"abc\u202Efdp.exe \u2067x\u2069 \u200F\u200E\u061C"_s
            << u"\"abc\\u{202E}fdp.exe \\u{2067}x\\u{2069} \\u{200F}\\u{200E}\\u{61C}\""_s;
        QTest::addRow("zero width and byte order mark")
            << u"\uFEFFa\u200Bb\u2060c\u2028"_s << u"\"\\u{FEFF}a\\u{200B}b\\u{2060}c\\u{2028}\""_s;
        // U+200D joins the emoji into one picture and U+200C shapes the Persian word. They are
        // invisible too, but escaping them would break ordinary text, so they pass.
        QTest::addRow("joiners of scripts and emoji kept")
            << u"\U0001F469\u200D\U0001F4BB \u0645\u200C\u06CC"_s
            << u"\"\U0001F469\u200D\U0001F4BB \u0645\u200C\u06CC\""_s;
        QTest::addRow("non-ASCII kept") << u"Caf\u00E9 \U0001F600"_s << u"\"Caf\u00E9 \U0001F600\""_s;
        QTest::addRow("empty") << QString() << u"\"\""_s;
    }
    void debugForm() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Log::debugForm(text), expected);
    }

    // QT_LOGGING_RULES (here the same rules set in process) quiet a category or widen one to its debugging
    // lines; what is written keeps its form byte for byte.
    void categories_data() {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QByteArray>("expected");
        // Each expected line has the quotes, the escapes and the line feed, since the captured
        // bytes are compared as they are.
        const QByteArray sync = "\"\U0001F36B Synced \\\"Editor\\\"\"\n";
        const QByteArray backup = "\"Backing up to destination: /x\"\n";
        const QByteArray general = "\"Refused /x: a link\"\n";
        const QByteArray detail = "\"engine\\tdetail\"\n";
        QTest::addRow("default: information, no debugging") << QString() << sync + backup + general;
        // Naming the level silences the information lines alone; the next row leaves the level out
        // and so covers all levels of the category.
        QTest::addRow("sync quiet") << u"quillory.sync.info=false"_s << backup + general;
        QTest::addRow("sync quiet, whatever the level") << u"quillory.sync=false"_s << backup + general;
        QTest::addRow("all of them quiet") << u"quillory*=false"_s << QByteArray();
        QTest::addRow("session widened")
            << u"quillory.session.debug=true"_s << sync + backup + general + detail;
        // Rules are separated by line feeds, and one rule does not undo the other: sync falls
        // silent while the debugging line of session appears.
        QTest::addRow("widened, sync quiet")
            << u"quillory.session.debug=true\nquillory.sync.info=false"_s << backup + general + detail;
    }
    void categories() {
        QFETCH(QString, rules);
        QFETCH(QByteArray, expected);
        QLoggingCategory::setFilterRules(rules);
        // The rules hold for the whole process, so they are cleared even when a comparison returns
        // early; otherwise the next row or test would run under them.
        const auto reset = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        StandardOutputCapture output;
        Log::write(Log::sync(), u"\U0001F36B Synced \"Editor\""_s);
        Log::write(Log::backup(), u"Backing up to destination: /x"_s);
        // No category is given here, and the line still falls silent under "quillory*=false", so
        // it goes through a category of that family.
        Log::write(u"Refused /x: a link"_s);
        // Debugging lines are off unless a rule turns them on, so this one is missing from the
        // default row.
        Log::debug(Log::session(), u"engine\tdetail"_s);
        QCOMPARE(output.bytes(), expected);
    }

    // A command printing a document for another program (--json) keeps standard output to it; its log lines
    // go to standard error meanwhile, in the same form, and come back to standard output after it.
    void linesGoToStandardErrorWhileAScopeLives() {
        QTemporaryFile errors;
        QVERIFY(errors.open());
        QByteArray output;
        {
            // What is still buffered for standard error must go to the old target before the
            // descriptor is swapped, or it would end up in the file under test.
            std::fflush(stderr);
            const int savedErrors = ::dup(STDERR_FILENO);
            QVERIFY(savedErrors >= 0);
            ::dup2(errors.handle(), STDERR_FILENO);
            // Flushing comes before the swap back so that late bytes still reach the file. The
            // guard is declared before the capture, so it runs after the capture has ended.
            const auto restore = qScopeGuard([&] {
                std::fflush(stderr);
                ::dup2(savedErrors, STDERR_FILENO);
                ::close(savedErrors);
            });
            StandardOutputCapture capture;
            Log::write(u"before"_s);
            {
                const Log::StandardErrorScope scope;
                Log::write(u"during \u202e"_s);
                {
                    // Ending the inner scope must not bring the lines back to standard output
                    // while the outer one lives; "still during" below shows that.
                    const Log::StandardErrorScope nested;
                    Log::write(u"nested"_s);
                }
                Log::write(u"still during"_s);
            }
            Log::write(u"after"_s);
            output = capture.bytes();
        }
        QCOMPARE(output, QByteArray("\"before\"\n\"after\"\n"));
        // The duplicated descriptor shares its file position with this file, so after the writes
        // it stands at the end and has to go back to the start before reading.
        QVERIFY(errors.seek(0));
        QCOMPARE(errors.readAll(), QByteArray("\"during \\u{202E}\"\n\"nested\"\n\"still during\"\n"));
    }

    // Read through a pipe, as a service manager reads a log, each line shows while the program still runs:
    // the child writes two lines and then waits until this side has read them.
    void linesReachAPipeAtOnce() {
        // Two pipes: output carries the log lines from the child, release lets this side decide
        // when the child goes on.
        int output[2];
        int release[2];
        QVERIFY(::pipe(output) == 0);
        QVERIFY(::pipe(release) == 0);
        const QString longText(100000, u'x'); // more than any stdio buffer and than the pipe holds
        // Bytes left in the buffer would be copied into the child by fork and could come out in
        // the pipe ahead of its first line.
        std::fflush(stdout);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child closes its copy of release[1] because a read on a pipe returns at its end only
        // once no write end is open anywhere. With the copy left open the child would wait for
        // itself.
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
        // The order matters: closing release[1] lets a waiting child go on, closing output[0]
        // keeps it from blocking on a full pipe, and only then can waitpid be sure to return.
        const auto reap = qScopeGuard([&] {
            ::close(release[1]);
            ::close(output[0]);
            int status = 0;
            ::waitpid(child, &status, 0);
        });

        QByteArray received;
        // Reads until that many line feeds have come in all, not that many more. It gives up when
        // nothing arrives for 10 seconds, at the end of the pipe or on an error, so a line held
        // back fails the test and does not hang it.
        const auto readUntil = [&](qsizetype lines) {
            while (received.count('\n') < lines) {
                pollfd readable{output[0], POLLIN, 0};
                if (::poll(&readable, 1, 10000) != 1)
                    return false;
                char buffer[65536];
                // A read may bring part of a line or several lines, so the bytes are gathered and
                // the count is taken over all of them; the long line alone needs more than one
                // read.
                const ssize_t count = ::read(output[0], buffer, sizeof buffer);
                if (count <= 0)
                    return false;
                received.append(buffer, count);
            }
            return true;
        };
        // The message shows no more than 200 characters, as the long line would flood the report.
        QVERIFY2(readUntil(2), received.left(200).constData());
        int status = 0;
        // With WNOHANG a result of 0 means that the child has not ended. The two lines thus came
        // out while it still ran, not because its exit flushed them.
        QCOMPARE(::waitpid(child, &status, WNOHANG), 0); // still waiting for us
        QCOMPARE(received, "\"\U0001F36B Synced \\\"Editor\\\"\"\n\"" + longText.toUtf8() + "\"\n");
        ::close(release[1]);
        // The guard sees this through its reference and then closes -1, which does nothing; the
        // old number could by then belong to another descriptor.
        release[1] = -1;
        // The count includes the two lines read before, so this waits for the one line written
        // after the release.
        QVERIFY(readUntil(3));
        QVERIFY(received.endsWith("\n\"after\"\n"));
    }
};

QTEST_APPLESS_MAIN(tst_Log)
#include "tst_Log.moc"
