#include "core/platform/Log.h"

#include "core/platform/UnsafeCharacters.h"

#include <QList>
#include <QSet>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Information on, debugging off, until the rules say otherwise.
Q_LOGGING_CATEGORY(generalCategory, "quillory", QtInfoMsg)
Q_LOGGING_CATEGORY(syncCategory, "quillory.sync", QtInfoMsg)
Q_LOGGING_CATEGORY(backupCategory, "quillory.backup", QtInfoMsg)
Q_LOGGING_CATEGORY(registryCategory, "quillory.registry", QtInfoMsg)
Q_LOGGING_CATEGORY(destinationCategory, "quillory.destination", QtInfoMsg)
Q_LOGGING_CATEGORY(settingsCategory, "quillory.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(sessionCategory, "quillory.session", QtInfoMsg)
Q_LOGGING_CATEGORY(windowCategory, "quillory.window", QtInfoMsg)

std::atomic<int> standardErrorScopes{0};

} // namespace

Log::StandardErrorScope::StandardErrorScope(bool active) : m_active(active) {
    if (m_active)
        ++standardErrorScopes;
}

Log::StandardErrorScope::~StandardErrorScope() {
    if (m_active)
        --standardErrorScopes;
}

const QLoggingCategory& Log::general() {
    return generalCategory();
}

const QLoggingCategory& Log::sync() {
    return syncCategory();
}

const QLoggingCategory& Log::backup() {
    return backupCategory();
}

const QLoggingCategory& Log::registry() {
    return registryCategory();
}

const QLoggingCategory& Log::destination() {
    return destinationCategory();
}

const QLoggingCategory& Log::settings() {
    return settingsCategory();
}

const QLoggingCategory& Log::session() {
    return sessionCategory();
}

const QLoggingCategory& Log::window() {
    return windowCategory();
}

QString Log::debugForm(const QString& text) {
    QString result;
    result.reserve(text.size() + 2);
    result += u'"';
    for (const char32_t codePoint : text.toUcs4()) {
        switch (codePoint) {
        case U'"':
            result += u"\\\""_s;
            break;
        case U'\'':
            result += u"\\'"_s;
            break;
        case U'\\':
            result += u"\\\\"_s;
            break;
        case U'\t':
            result += u"\\t"_s;
            break;
        case U'\n':
            result += u"\\n"_s;
            break;
        case U'\r':
            result += u"\\r"_s;
            break;
        case U'\0':
            result += u"\\0"_s;
            break;
        default:
            if (UnsafeCharacters::contains(codePoint))
                result += u"\\u{"_s + QString::number(codePoint, 16).toUpper() + u'}';
            else
                result += QString::fromUcs4(&codePoint, 1);
        }
    }
    result += u'"';
    return result;
}

void Log::write(const QString& text) {
    write(general(), text);
}

// The categories only decide whether a line is written, never how: a Qt message handler would let whoever
// installs one (a test framework, a desktop's integration) change the form or the stream of the lines.
void Log::write(const QLoggingCategory& category, const QString& text) {
    if (category.isInfoEnabled())
        writeLine(text);
}

void Log::writeOnce(const QLoggingCategory& category, const QString& key, const QString& text) {
    static std::mutex mutex;
    static QSet<QString> written;
    const QString entry = QLatin1StringView(category.categoryName()) + u'\n' + key;
    {
        const std::lock_guard lock(mutex);
        if (written.size() > 4096)
            written.clear();
        if (written.contains(entry))
            return;
        written.insert(entry);
    }
    write(category, text);
}

void Log::debug(const QLoggingCategory& category, const QString& text) {
    if (category.isDebugEnabled())
        writeLine(text);
}

void Log::writeLine(const QString& text) {
    static std::mutex mutex;
    const QByteArray line = debugForm(text).toUtf8() + '\n';
    const std::lock_guard lock(mutex);
    // What the program printed before goes first; then the line leaves whole at once, whatever buffering
    // standard output has, so a pipe, a service manager or a file shows each line when it happens.
    std::fflush(stdout);
    const int descriptor = standardErrorScopes > 0 ? STDERR_FILENO : STDOUT_FILENO;
    const char* data = line.constData();
    auto left = static_cast<size_t>(line.size());
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // nowhere to log to
        data += written;
        left -= static_cast<size_t>(written);
    }
}

} // namespace quillory
