/*
 * Runs ShellController against real shells and compares the text it returns. shell() takes a whole
 * line, runCommand() takes a command with separate words and a directory, and findsCommand() takes
 * a single name. Failure shows only as an empty string, so tests that expect nothing to run also
 * look for a file the command would have created. Some tests change the working directory,
 * environment or standard input of the test process itself, and they restore it before comparing
 * output, because a failed comparison leaves the function at once.
 */
#include "core/controllers/ShellController.h"
#include "support/TemporaryTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace quillory;
using quillory::test::TemporaryTree;

namespace {

// Words a shell would split, expand, substitute or take as an option if they were not quoted.
// The ones that would run something create "pwned" in the working directory.
QStringList hostileWords() {
    // The last entry is an empty word, which must still arrive as an argument of its own. Unquoted
    // it would vanish from the command line.
    return {u"two words"_s,
            u"  padded  "_s,
            u"\ttab"_s,
            u"it's"_s,
            u"'"_s,
            u"say \"hi\""_s,
            u"\""_s,
            u"a;touch pwned"_s,
            u"$(touch pwned)"_s,
            u"`touch pwned`"_s,
            u"a && touch pwned || b"_s,
            u"> pwned"_s,
            u"$HOME ${HOME:-x} $1 $$"_s,
            u"*"_s,
            u"?[a-z]*"_s,
            u"~"_s,
            u"line\nbreak"_s,
            u"\n"_s,
            u"-n"_s,
            u"--"_s,
            u"back\\slash\\"_s,
            u"\\'\\\""_s,
            u"#comment"_s,
            u"!!"_s,
            u"Caf\u00E9 \u65E5\u672C \U0001F600"_s,
            QString()};
}

} // namespace

class tst_ShellController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The shell's own answer: a program on its PATH or a builtin is found, a name nothing answers to is not,
    // and a name is one word, never a command line.
    void findsCommand_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::addRow("a program") << u"ls"_s << true;
        QTest::addRow("a builtin") << u"cd"_s << true;
        QTest::addRow("nothing") << u"quillory-no-such-command"_s << false;
        // Placed unquoted in a lookup, this text would succeed because ls exists. Taken as one
        // word it names no command.
        QTest::addRow("not a command line") << u"ls; echo x"_s << false;
    }
    void findsCommand() {
        QFETCH(QString, name);
        QFETCH(bool, found);
        QCOMPARE(ShellController().findsCommand(name), found);
    }

    // At most one line feed is removed, where the shell's own $(...) would remove all trailing
    // ones. The doubled backslashes leave \n for printf to interpret, so the line feed comes from
    // the command's output and not from the line itself.
    void trailingLineFeed_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::addRow("no output") << u"true"_s << QString();
        QTest::addRow("no line feed") << u"printf a"_s << u"a"_s;
        QTest::addRow("one line feed removed") << u"printf 'a\\n'"_s << u"a"_s;
        // QString compares null and empty as equal, so this expects the same as no output at all
        // and does not tell the two apart.
        QTest::addRow("only a line feed") << u"printf '\\n'"_s << QString();
        QTest::addRow("two leave one") << u"printf 'a\\n\\n'"_s << u"a\n"_s;
        QTest::addRow("inner line feeds kept") << u"printf 'a\\nb\\n'"_s << u"a\nb"_s;
        QTest::addRow("carriage return kept") << u"printf 'a\\r\\n'"_s << u"a\r"_s;
        QTest::addRow("blanks kept") << u"printf ' a \\t\\n'"_s << u" a \t"_s;
        QTest::addRow("echo") << u"echo hello"_s << u"hello"_s;
    }
    void trailingLineFeed() {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(ShellController().shell(line), expected);
    }

    void errorAndStatusIgnored_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::addRow("standard error only") << u"printf oops >&2"_s << QString();
        QTest::addRow("both streams") << u"printf err1 >&2; printf out; printf err2 >&2"_s << u"out"_s;
        QTest::addRow("non-zero exit") << u"printf out; exit 3"_s << u"out"_s;
        // $$ is the shell itself, and KILL cannot be caught, so the shell dies without a normal
        // exit. What it had written by then is still returned.
        QTest::addRow("killed by a signal") << u"printf out; kill -KILL $$"_s << u"out"_s;
        QTest::addRow("unknown command") << u"quillory-no-such-command"_s << QString();
    }
    void errorAndStatusIgnored() {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(ShellController().shell(line), expected);
    }

    // Output is decoded strictly and as a whole. One malformed sequence empties the entire result;
    // neither the valid part, such as ok, nor a replacement character is returned.
    void decoding_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        // Sequences of two, three and four bytes; the last one becomes a surrogate pair in the
        // QString.
        QTest::addRow("multibyte") << u"printf '\\xc3\\xa9\\xe6\\x97\\xa5\\xf0\\x9f\\x98\\x80\\n'"_s
                                   << u"\u00E9\u65E5\U0001F600"_s;
        // Qt's UTF-8 decoding drops a leading byte order mark by default, so keeping it takes a
        // deliberate choice in the decoder.
        QTest::addRow("byte order mark kept") << u"printf '\\xef\\xbb\\xbfx'"_s << u"\uFEFFx"_s;
        QTest::addRow("lone continuation byte") << u"printf 'ok\\x80ok'"_s << QString();
        QTest::addRow("truncated sequence at the end") << u"printf 'ok\\xc3'"_s << QString();
        // C3 needs a continuation byte, and a line feed is not one. Removing the line feed leaves
        // the same truncated sequence, so the order of stripping and decoding does not matter.
        QTest::addRow("truncated before the line feed") << u"printf 'ok\\xc3\\n'"_s << QString();
        // C0 AF would spell a slash in two bytes, but UTF-8 allows only the shortest form.
        QTest::addRow("overlong") << u"printf '\\xc0\\xaf'"_s << QString();
        // These three bytes would encode U+D800, and surrogates are not valid in UTF-8.
        QTest::addRow("encoded surrogate") << u"printf '\\xed\\xa0\\x80'"_s << QString();
        // E9 opens a three-byte sequence in UTF-8, and here the output ends right after it.
        QTest::addRow("latin-1") << u"printf 'caf\\xe9'"_s << QString();
    }
    void decoding() {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(ShellController().shell(line), expected);
    }

    void argumentsReachTheCommandUnchanged_data() {
        QTest::addColumn<QString>("word");
        // The word is passed through %s so that it is never read as a format, and the empty word
        // and line feeds are spelled out to keep the row names readable.
        for (const QString& word : hostileWords())
            QTest::addRow("%s",
                          qPrintable(word.isEmpty() ? u"<empty>"_s : QString(word).replace(u'\n', u"\\n"_s)))
                << word;
    }
    // The command is shell text, so the quotes around its format are interpreted, while the word
    // must be taken literally. The closing bracket comes last in the output, so the removal of a
    // trailing line feed cannot hide a change to the word.
    void argumentsReachTheCommandUnchanged() {
        QFETCH(QString, word);
        const TemporaryTree tree;
        tree.writeFile(u"aaa"_s, {}); // something for a stray glob to match
        const QString output = ShellController().runCommand(u"printf '[%s]'"_s, {word}, tree.root());
        QCOMPARE(output, u'[' + word + u']');
        QVERIFY(!QFileInfo::exists(tree.path(u"pwned"_s)));
    }

    // printf repeats its format for each argument, so every word gets its own pair of brackets. A
    // word that was split, joined to its neighbour or lost would change the pairs.
    void argumentsStaySeparate() {
        const TemporaryTree tree;
        const QStringList words = hostileWords();
        QString expected;
        for (const QString& word : words)
            expected += u'[' + word + u']';
        QCOMPARE(ShellController().runCommand(u"printf '[%s]'"_s, words, tree.root()), expected);
        QVERIFY(!QFileInfo::exists(tree.path(u"pwned"_s)));
    }

    void workingDirectory_data() {
        QTest::addColumn<QString>("name");
        QTest::addRow("plain") << u"plain"_s;
        QTest::addRow("spaces") << u" two  words "_s;
        QTest::addRow("quotes") << u"it's \"q\""_s;
        QTest::addRow("substitution") << u"$(touch pwned)`touch pwned`"_s;
        QTest::addRow("separators") << u"a;touch pwned&&b|c"_s;
        QTest::addRow("glob") << u"*?[x]"_s;
        QTest::addRow("line feed") << u"line\nbreak"_s;
        QTest::addRow("trailing line feed") << u"end\n"_s;
        // A bare -P would be an option to cd, and a bare dash means the previous directory. The
        // absolute path starts with a slash and hides this, so these rows matter for the relative
        // call.
        QTest::addRow("leading dash") << u"-P"_s;
        QTest::addRow("a dash alone") << u"-"_s;
        QTest::addRow("backslashes") << u"back\\slash\\"_s;
        QTest::addRow("tilde") << u"~"_s;
        QTest::addRow("non-ASCII") << u"Caf\u00E9 \u65E5\u672C"_s;
    }
    void workingDirectory() {
        QFETCH(QString, name);
        const TemporaryTree tree;
        // pwd -P prints the path with symbolic links resolved, and the temporary directory may lie
        // behind one, so the expected path is resolved too. The result is empty if the directory
        // does not exist, which the next line rules out.
        const QString directory = QFileInfo(tree.makeDirectory(name)).canonicalFilePath();
        QVERIFY(!directory.isEmpty());
        // `printf %s` rather than pwd's own line feed, so a name ending in one survives the strip.
        const QString printDirectory = u"printf '%s' \"$(pwd -P; printf x)\""_s;
        // The x protects line feeds from $(...), which strips them only at the end. For a
        // directory named end plus a line feed, pwd adds a second one, and the output is the path,
        // one more line feed and x.
        QCOMPARE(ShellController().runCommand(printDirectory, {}, directory), directory + u"\nx"_s);

        const QString previous = QDir::currentPath();
        // Moves to the parent so that the bare name leads to the same directory. A relative
        // directory is resolved against the current directory of the process.
        QVERIFY(QDir::setCurrent(QFileInfo(directory).path()));
        const QString relative = ShellController().runCommand(printDirectory, {}, name);
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(relative, directory + u"\nx"_s);
        // During the relative call, a substitution run before the change of directory would leave
        // its file in the tree root, and one run afterwards would leave it in the directory
        // itself, so both places are checked.
        QVERIFY(!QFileInfo::exists(tree.path(u"pwned"_s)));
        QVERIFY(!QFileInfo::exists(directory + u"/pwned"_s));
    }

    // With CDPATH set, a plain cd to target would search elsewhere first and find the decoy there.
    // It would also print the directory it chose, which would end up in the output.
    void relativeDirectoryIgnoresCdPath() {
        const TemporaryTree tree;
        tree.makeDirectory(u"elsewhere/target"_s);
        const QString target = QFileInfo(tree.makeDirectory(u"here/target"_s)).canonicalFilePath();
        const QString previous = QDir::currentPath();
        // qgetenv returns a null array for an unset variable and an empty one for a variable set
        // to nothing, so the restoring code below can tell the two apart.
        const QByteArray previousCdPath = qgetenv("CDPATH");
        qputenv("CDPATH", QFile::encodeName(tree.path(u"elsewhere"_s)));
        QVERIFY(QDir::setCurrent(tree.path(u"here"_s)));
        const QString output = ShellController().runCommand(u"pwd -P"_s, {}, u"target"_s);
        QVERIFY(QDir::setCurrent(previous));
        if (previousCdPath.isNull())
            qunsetenv("CDPATH");
        else
            qputenv("CDPATH", previousCdPath);
        QCOMPARE(output, target);
    }

    void failingDirectoryRunsNothing_data() {
        QTest::addColumn<QString>("directory"); // relative to the tree
        QTest::addRow("missing") << u"missing"_s;
        QTest::addRow("a regular file") << u"file"_s;
        QTest::addRow("below a regular file") << u"file/below"_s;
    }
    // touch prints nothing even when it works, so the marker is the real evidence. Its path is
    // absolute, so it would appear wherever the command ran if a failed change of directory were
    // ignored.
    void failingDirectoryRunsNothing() {
        QFETCH(QString, directory);
        const TemporaryTree tree;
        tree.writeFile(u"file"_s, "contents");
        const QString marker = tree.path(u"ran"_s);
        const QString output =
            ShellController().runCommand(u"touch"_s, {marker, u"/dev/null"_s}, tree.path(directory));
        QCOMPARE(output, QString());
        QVERIFY(!QFileInfo::exists(marker));
    }

    // A NUL ends a C string, so a word holding one cannot be passed whole: a, NUL, b would arrive
    // as a. A surrogate without its partner has no UTF-8 encoding. Both must be refused before the
    // shell starts, not shortened or replaced.
    void unrepresentableWordsRunNothing_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("asDirectory");
        const QString nul = u"a"_s + QChar(u'\0') + u"b"_s;
        QTest::addRow("NUL in an argument") << nul << false;
        QTest::addRow("NUL alone") << QString(QChar(u'\0')) << false;
        QTest::addRow("NUL in the directory") << nul << true;
        QTest::addRow("lone surrogate in an argument") << QString(QChar(0xD800)) << false;
        QTest::addRow("lone surrogate in the directory") << QString(QChar(0xDC00)) << true;
    }
    void unrepresentableWordsRunNothing() {
        QFETCH(QString, word);
        QFETCH(bool, asDirectory);
        const TemporaryTree tree;
        const QString marker = tree.path(u"ran"_s);
        // The marker comes before the bad word, so a shortened or altered argument would still let
        // touch create it.
        const QString output = asDirectory
                                   ? ShellController().runCommand(u"touch"_s, {marker}, tree.path(word))
                                   : ShellController().runCommand(u"touch"_s, {marker, word}, tree.root());
        QCOMPARE(output, QString());
        QVERIFY(!QFileInfo::exists(marker));

        // Cut at the NUL, or with the surrogate replaced, this line would still touch the marker.
        QCOMPARE(ShellController().shell(u"touch "_s + ShellController::quoted(marker) + u" #"_s + word),
                 QString());
        QVERIFY(!QFileInfo::exists(marker));
    }

    // A pipe holds far less than these 4 MiB. A reader that emptied one pipe to its end before
    // turning to the other would leave the shell blocked on the full one, and both would wait
    // forever. The first row fills them in turn, the second together.
    void megabytesOnBothPipes_data() {
        QTest::addColumn<QString>("line");
        const int size = 4 * 1024 * 1024;
        // A single arg() call replaces all three occurrences of %1.
        QTest::addRow("error, output, error")
            << u"head -c %1 /dev/zero >&2; head -c %1 /dev/zero | tr '\\0' x; head -c %1 /dev/zero >&2"_s.arg(
                   size);
        QTest::addRow("at the same time")
            << u"head -c %1 /dev/zero >&2 & head -c %1 /dev/zero | tr '\\0' x; wait"_s.arg(size);
    }
    void megabytesOnBothPipes() {
        QFETCH(QString, line);
        const QString output = ShellController().shell(line);
        QCOMPARE(output.size(), 4 * 1024 * 1024);
        // Standard error carries NUL bytes and standard output only x, so a mix-up of the two
        // streams shows here even if the size is right.
        QVERIFY(output == QString(output.size(), u'x'));
    }

    void unstartableShell_data() {
        QTest::addColumn<QString>("shellPath"); // relative to the tree
        QTest::addRow("missing") << u"missing/bash"_s;
        QTest::addRow("a directory") << u"directory"_s;
        QTest::addRow("not executable") << u"script"_s;
    }
    // The script would print started if it were run, whatever its arguments, so an empty result
    // means that it was not. Both ways of running something must report a failed start in the same
    // way.
    void unstartableShell() {
        QFETCH(QString, shellPath);
        const TemporaryTree tree;
        tree.makeDirectory(u"directory"_s);
        tree.writeFile(u"script"_s, "#!/bin/sh\necho started\n");
        const ShellController controller(tree.path(shellPath));
        QCOMPARE(controller.shell(u"echo started"_s), QString());
        QCOMPARE(controller.runCommand(u"echo"_s, {u"started"_s}, tree.root()), QString());
    }

    // Without a further argument after the line, $0 is the name the shell was started under, so
    // this shows that the given path was really used.
    void otherShellPath() {
        QCOMPARE(ShellController(u"/bin/sh"_s).shell(u"printf '%s' \"$0\""_s), u"/bin/sh"_s);
    }

    void inheritsEnvironmentAndInput() {
        const TemporaryTree tree;
        qputenv("QUILLORY_SHELL_PROBE", "probe value");
        const QString input = tree.writeFile(u"input"_s, "from standard input\n");
        // Keeps a second descriptor for the real standard input, since dup2 below closes
        // descriptor 0 before reusing it, and nothing else could bring it back.
        const int savedInput = ::dup(STDIN_FILENO);
        const int inputFile = ::open(QFile::encodeName(input).constData(), O_RDONLY);
        QVERIFY(savedInput >= 0 && inputFile >= 0);
        ::dup2(inputFile, STDIN_FILENO);
        ::close(inputFile);
        // cat reads the inherited input to its end. Its final line feed is the one removed, so the
        // expected text has none.
        const QString output = ShellController().shell(u"printf '%s|' \"$QUILLORY_SHELL_PROBE\"; cat"_s);
        ::dup2(savedInput, STDIN_FILENO);
        ::close(savedInput);
        qunsetenv("QUILLORY_SHELL_PROBE");
        QCOMPARE(output, u"probe value|from standard input"_s);
    }

    void programDescriptorsStayPrivate() {
        const int leaky = ::open("/dev/null", O_RDONLY); // deliberately without O_CLOEXEC
        // Descriptors 0 to 2 are meant to reach the shell, so the test proves something only with
        // a higher one.
        QVERIFY(leaky > STDERR_FILENO);
        // /dev/fd lists the descriptors of the process that looks, here the shell, so open would
        // mean that it inherited the one from the test.
        const QString output = ShellController().shell(
            u"if [ -e /dev/fd/%1 ]; then printf open; else printf closed; fi"_s.arg(leaky));
        ::close(leaky);
        QCOMPARE(output, u"closed"_s);
    }

    void returnsWhenTheShellExits() {
        // The background job keeps both pipes open long after the shell itself is gone.
        QElapsedTimer timer;
        timer.start();
        // $! is the process ID of the background sleep, returned so that the test can end it.
        // Waiting for the pipes to close would take the full 60 seconds.
        const QString pid = ShellController().shell(u"sleep 60 & printf '%s' $!"_s);
        const qint64 elapsed = timer.elapsed();
        // toInt() gives 0 for text that is not a number, and kill with 0 would signal the test's
        // own process group, so this check has to come first.
        QVERIFY(pid.toInt() > 0);
        ::kill(pid.toInt(), SIGTERM);
        // 20 seconds leaves room for a slow machine and is still well below the 60 that waiting
        // for sleep would take. The job is ended before this check, so a failure does not leave it
        // running.
        QVERIFY2(elapsed < 20000, qPrintable(QString::number(elapsed)));
    }

    // Eight threads share one const controller and call it at the same time. They are plain
    // std::thread objects, so no Qt event loop runs in them.
    void worksFromThreadsWithoutEventLoop() {
        const TemporaryTree tree;
        const ShellController controller;
        constexpr int threadCount = 8;
        // Full size from the start: each thread writes only its own element, so the vector never
        // reallocates and needs no lock.
        std::vector<QString> results(threadCount);
        std::vector<std::thread> threads;
        for (int i = 0; i < threadCount; ++i) {
            // i is captured by value because the loop goes on changing it. The rest is captured by
            // reference and outlives the threads, which are joined below.
            threads.emplace_back([&, i] {
                QString joined;
                for (int run = 0; run < 5; ++run)
                    joined += controller.runCommand(u"printf '%s,'"_s, {u"thread %1"_s.arg(i), u"run"_s},
                                                    tree.root());
                results[i] = joined;
            });
        }
        // All threads are joined before the first comparison. A failed QCOMPARE returns, and
        // destroying a thread that is still joinable would terminate the program.
        for (std::thread& thread : threads)
            thread.join();
        for (int i = 0; i < threadCount; ++i)
            QCOMPARE(results[i], u"thread %1,run,"_s.arg(i).repeated(5));
    }
};

// Creates no QCoreApplication, so everything above must work without one.
QTEST_APPLESS_MAIN(tst_ShellController)
#include "tst_ShellController.moc"
