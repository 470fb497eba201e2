#pragma once

#include <QLoggingCategory>
#include <QString>

namespace quillory {

// Log lines go to standard output in the debug form of the text: quoted, with double quotes, apostrophes and
// backslashes escaped, and control characters and the other characters that reorder or hide text
// (UnsafeCharacters) written as \u{...} escapes; each line is written out as it is logged.
// Every line belongs to a category, so QT_LOGGING_RULES can quiet one ("quillory.sync.info=false") or widen
// one ("quillory.session.debug=true"); a line's form never depends on them.
class Log final {
public:
    // "quillory": lines no narrower category claims.
    static const QLoggingCategory& general();
    // "quillory.sync": pushing and applying preferences.
    static const QLoggingCategory& sync();
    // "quillory.backup": backups into this computer's folder.
    static const QLoggingCategory& backup();
    // "quillory.registry": this computer's record and the other computers'.
    static const QLoggingCategory& registry();
    // "quillory.destination": what the shared folder holds that is refused.
    static const QLoggingCategory& destination();
    // "quillory.settings": the program's settings.
    static const QLoggingCategory& settings();
    // "quillory.session": the engine's place in the desktop session (one engine, the focused window).
    static const QLoggingCategory& session();
    // "quillory.window": the main window.
    static const QLoggingCategory& window();

    // An information line of the general category.
    static void write(const QString& text);
    // An information line: on unless the rules turn the category's info level off.
    static void write(const QLoggingCategory& category, const QString& text);
    // An information line written once per key and category while the program runs: for what is found
    // again at every look (a refused entry seen every five seconds). The keys kept are bounded.
    static void writeOnce(const QLoggingCategory& category, const QString& key, const QString& text);
    // A debugging line: off unless the rules turn the category's debug level on.
    static void debug(const QLoggingCategory& category, const QString& text);
    static QString debugForm(const QString& text);

    // While an active one lives, log lines go to standard error instead of standard output: a command that
    // prints a document there for another program to read (--json) keeps it whole.
    class StandardErrorScope final {
    public:
        explicit StandardErrorScope(bool active = true);
        ~StandardErrorScope();
        Q_DISABLE_COPY_MOVE(StandardErrorScope)

    private:
        const bool m_active;
    };

private:
    static void writeLine(const QString& text);
};

} // namespace quillory
