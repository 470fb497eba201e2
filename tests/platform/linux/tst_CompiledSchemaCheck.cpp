/*
 * Checks how CompiledSchemaCheck::refusal judges a folder's gschemas.compiled and when it runs
 * GLib's tool again. A script named gsettings goes to the front of PATH and adds a line to a file
 * on each run, so a test compares the count before and after its calls. The tests compile a real
 * schema into a temporary folder, then change or damage the compiled file and ask for the verdict.
 * The script has to be in place before the first of them, since their counts come from it.
 */
#include "platform/linux/CompiledSchemaCheck.h"
#include "support/TemporaryTree.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <utime.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// The id also ends the path, dots and all: org.example.One gets /org/example/org.example.One/. Two
// different ids therefore never claim one path, and both schemas can be compiled into one file.
QByteArray schema(const QByteArray& id) {
    return "<schemalist><schema id=\"" + id + "\" path=\"/org/example/" + id +
           "/\"><key name=\"size\" type=\"i\"><default>1</default></key></schema></schemalist>\n";
}

// A timeout, a crash and a non-zero exit code all count as failure. With --strict, a mistake in a
// schema makes the tool fail instead of leaving that schema out.
bool compile(const QString& folder) {
    QProcess compiler;
    compiler.start(u"glib-compile-schemas"_s, {u"--strict"_s, folder});
    return compiler.waitForFinished(30000) && compiler.exitStatus() == QProcess::NormalExit &&
           compiler.exitCode() == 0;
}

} // namespace

class tst_CompiledSchemaCheck : public QObject {
    Q_OBJECT

    TemporaryTree m_tools;
    QString m_runs;

    // How often GLib's tool listed a folder so far.
    int runs() const {
        // The script creates the file with its first echo, so a file that cannot be opened means
        // no run yet.
        QFile file(m_runs);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }

private Q_SLOTS:
    void initTestCase() {
        // Has to be looked up before PATH is changed below: afterwards the search would find the
        // counting script, which would then exec itself for ever.
        const QString real = QStandardPaths::findExecutable(u"gsettings"_s);
        QVERIFY2(!real.isEmpty(), "GLib's gsettings tool is needed");
        // The real tool, behind one that counts its runs.
        m_runs = m_tools.path(u"runs"_s);
        // The exec replaces the shell with the real tool, so arguments, output and exit code pass
        // through as if the script were not there.
        const QString counting =
            m_tools.writeFile(u"bin/gsettings"_s, "#!/bin/sh\necho run >> '" + QFile::encodeName(m_runs) +
                                                      "'\nexec '" + QFile::encodeName(real) + "' \"$@\"\n");
        QVERIFY(QFile::setPermissions(counting, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(m_tools.path(u"bin"_s)) + ':' + qgetenv("PATH"));
    }

    // The tool's verdict holds for the bytes it was given: the same bytes are not listed again, whatever
    // their file's dates, and bytes that changed in any way are, also when the file keeps its inode and size.
    void aVerdictHoldsForTheSameBytes_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("refused");
        // Counts the runs over all four calls of the test. The first pair makes 1, and the pair
        // after the change adds 1 if the bytes differ, giving 2, or nothing if they do not.
        QTest::addColumn<int>("runs");
        QTest::addRow("untouched") << u"none"_s << false << 1;
        QTest::addRow("dates changed only") << u"touch"_s << false << 1;
        QTest::addRow("garbage in place, same size") << u"garbage"_s << true << 2;
        QTest::addRow("emptied in place") << u"emptied"_s << true << 2;
        QTest::addRow("compiled again with another schema") << u"recompiled"_s << false << 2;
    }
    void aVerdictHoldsForTheSameBytes() {
        QFETCH(QString, change);
        QFETCH(bool, refused);
        QFETCH(int, runs);
        const TemporaryTree tree;
        const QString folder = tree.makeDirectory(u"schemas"_s);
        tree.writeFile(u"schemas/org.example.One.gschema.xml"_s, schema("org.example.One"));
        QVERIFY(compile(folder));
        const QString compiled = folder + u"/gschemas.compiled"_s;
        // The count file outlives each row, so only the difference from here on says something
        // about this one.
        const int before = this->runs();

        QCOMPARE(CompiledSchemaCheck::refusal(folder), std::nullopt);
        QCOMPARE(CompiledSchemaCheck::refusal(folder), std::nullopt);
        QCOMPARE(this->runs() - before, 1);

        QFile file(compiled);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray valid = file.readAll();
        if (change == u"touch"_s) {
            file.close();
            utimbuf times{1000000000, 1000000000};
            QCOMPARE(::utime(QFile::encodeName(compiled).constData(), &times), 0);
        } else if (change == u"garbage"_s) {
            // readAll left the position at the end. Without the seek the garbage would be
            // appended, and the size would change along with the bytes.
            QVERIFY(file.seek(0));
            QCOMPARE(file.write(QByteArray(valid.size(), '\x5a')), valid.size());
        } else if (change == u"emptied"_s) {
            QVERIFY(file.resize(0));
        } else if (change == u"recompiled"_s) {
            file.close();
            tree.writeFile(u"schemas/org.example.Two.gschema.xml"_s, schema("org.example.Two"));
            QVERIFY(compile(folder));
        }
        file.close();

        // The second round shows that the new verdict is kept as well, a refusal just like an
        // acceptance.
        for (int again = 0; again < 2; ++again) {
            const std::optional<QString> refusal = CompiledSchemaCheck::refusal(folder);
            QCOMPARE(refusal.has_value(), refused);
            if (refused)
                QCOMPARE(*refusal, u"it is damaged: GLib could not list its schemas"_s);
        }
        QCOMPARE(this->runs() - before, runs);
    }

    // Without the tool nothing is checked and nothing is kept: once it is there, the folder is listed.
    void withoutTheToolNothingIsKept() {
        const TemporaryTree tree;
        const QString folder = tree.makeDirectory(u"schemas"_s);
        tree.writeFile(u"schemas/org.example.One.gschema.xml"_s, schema("org.example.One"));
        QVERIFY(compile(folder));
        QFile compiled(folder + u"/gschemas.compiled"_s);
        QVERIFY(compiled.open(QIODevice::WriteOnly | QIODevice::Truncate));
        compiled.write("garbage of no use to GLib at all");
        compiled.close();
        const QByteArray path = qgetenv("PATH");
        // Nothing in this test puts a program in that folder, so gsettings cannot be found. PATH
        // is put back before the first check, because a failing check leaves the function at once
        // and later tests would run without their tools.
        qputenv("PATH", QFile::encodeName(tree.path(u"empty"_s)));
        const std::optional<QString> unchecked = CompiledSchemaCheck::refusal(folder);
        qputenv("PATH", path);
        QCOMPARE(unchecked, std::nullopt);
        const int before = runs();
        // Had the unchecked answer been remembered for these bytes, this call would return it
        // without a run.
        QVERIFY(CompiledSchemaCheck::refusal(folder).has_value());
        QCOMPARE(runs() - before, 1);
    }
};

QTEST_GUILESS_MAIN(tst_CompiledSchemaCheck)
#include "tst_CompiledSchemaCheck.moc"
