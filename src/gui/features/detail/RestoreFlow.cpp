/*
 * Shows what restoring a source would change and, once the user accepts, hands the source to the
 * restorer. `confirm` and `compare` both get their changes from `differenceOrAlert` and open one
 * dialog without blocking; only `confirm` connects its acceptance to `run`. `m_dialog` allows a
 * single dialog at a time, and `m_busy` holds back a new confirmation from the start of `run`
 * until the result has come back through the main queue.
 */
#include "gui/features/detail/RestoreFlow.h"

#include "core/controllers/PreferencesRestorer.h"
#include "core/controllers/ReplacementContent.h"
#include "core/platform/Dispatch.h"
#include "core/platform/Log.h"
#include "gui/features/detail/DifferenceDialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace quillory {

// The restorer and the dispatch are kept by reference and must outlive this object.
RestoreFlow::RestoreFlow(PreferencesRestorer& restorer, Dispatch& dispatch, UserDefaults* defaults,
                         QObject* parent)
    : QObject(parent), m_restorer(restorer), m_dispatch(dispatch), m_defaults(defaults) {}

// Begins with a space because it is appended to the summary sentence. 0 gives nothing, 1 the
// singular sentence, 3 " 3 excluded keys keep this computer's values."
QString RestoreFlow::keptText(std::size_t kept) {
    if (kept == 0)
        return {};
    return kept == 1 ? u" 1 excluded key keeps this computer's value."_s
                     : u" "_s + QString::number(kept) + u" excluded keys keep this computer's values."_s;
}

// The dialog belongs to the parent widget, not to this object, so it would otherwise stay open
// with nothing behind its button. The QPointer is null if it has already gone.
RestoreFlow::~RestoreFlow() {
    if (m_dialog)
        delete m_dialog.data();
}

QString RestoreFlow::confirmationTitle(const Application& application, const RestoreSource& source,
                                       Kind kind) {
    const QString& name = application.propertyList().bundleName();
    // Tested first, so an undo is called an undo even when its source carries a history version.
    if (kind == Kind::undo)
        return u"Undo the last replace of "_s + name + u'?';
    if (source.historyVersion)
        return u"Restore "_s + name + u" from the history?"_s;
    return u"Restore "_s + name + u" from "_s + source.description + u'?';
}

QString RestoreFlow::confirmationText(const Application& application, const RestoreSource& source,
                                      const QString& summary) {
    const QString& name = application.propertyList().bundleName();
    QString what = name + u"'s preferences become "_s + source.description;
    // A history source also gives the reason it was kept, in brackets after the description.
    if (source.historyVersion)
        what += u" ("_s + source.historyVersion->reason + u')';
    return what + u". "_s + summary + u"\n\nIf "_s + name +
           u" is running, Quillory quits it first and starts it again afterwards. The file as it is now goes "
           u"into the history, so this can be undone."_s;
}

// An empty result means the user has already been told why, so callers just return.
std::optional<RestoreFlow::Difference>
RestoreFlow::differenceOrAlert(QWidget* parent, const Application& application, const RestoreSource& source) {
    const auto local = PreferencesRestorer::localContent(application);
    if (!local) {
        alert(parent,
              u"Quillory cannot read "_s + application.propertyList().bundleName() + u"'s preferences."_s,
              local.error().description);
        return std::nullopt;
    }
    // What the restorer would write: the excluded keys keep this computer's values.
    const auto outcome = ReplacementContent::of(
        application, ReplacementContent::excludedKeysOf(application, m_defaults), *local, source.content);
    if (!outcome) {
        alert(parent, u"Quillory cannot restore "_s + source.description + u'.',
              source.description + u" cannot replace these preferences: "_s + outcome.error().description +
                  u'.');
        return std::nullopt;
    }
    // The first comparison is what the user sees change, the second only counts what the source
    // could not put through. If a source differs in A, B and C and C is excluded, the result takes
    // A and B: two changes, one kept.
    return Difference{DictionaryDifference::between(outcome->local, outcome->result),
                      DictionaryDifference::between(outcome->result, outcome->incoming).size()};
}

void RestoreFlow::confirm(QWidget* parent, const Application& application, const RestoreSource& source,
                          Kind kind, std::function<void()> changed) {
    // A request during a restore or with a dialog open is dropped without a message.
    if (m_busy || m_dialog)
        return;
    const auto difference = differenceOrAlert(parent, application, source);
    if (!difference)
        return;
    auto* dialog = new DifferenceDialog(
        confirmationTitle(application, source, kind),
        confirmationText(application, source,
                         DifferenceDialog::summary(difference->changes) + keptText(difference->kept)),
        difference->changes, kind == Kind::undo ? undoButtonTitle : restoreButtonTitle, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Turns null when the closed dialog deletes itself, which lets the next one open.
    m_dialog = dialog;
    // Application and source are captured by value: the references end when this method returns,
    // long before the user answers.
    connect(dialog, &QDialog::accepted, this,
            [this, application, source, changed = std::move(changed)] { run(application, source, changed); });
    dialog->open();
}

void RestoreFlow::compare(QWidget* parent, const Application& application, const RestoreSource& source) {
    // `m_busy` is not tested, as comparing changes nothing and may go on beside a restore.
    if (m_dialog)
        return;
    const auto difference = differenceOrAlert(parent, application, source);
    if (!difference)
        return;
    QString what = u"How "_s + source.description;
    if (source.historyVersion)
        what += u" ("_s + source.historyVersion->reason + u')';
    // The action title is empty and `accepted` is not connected, so nothing can be restored from
    // this dialog.
    auto* dialog =
        new DifferenceDialog(u"Compare "_s + application.propertyList().bundleName(),
                             what + u" differs from the file as it is now. "_s +
                                 DifferenceDialog::summary(difference->changes) + keptText(difference->kept),
                             difference->changes, QString(), parent);
    dialog->setAfterColumnTitle(u"In that version"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    dialog->open();
}

void RestoreFlow::run(const Application& application, const RestoreSource& source,
                      const std::function<void()>& changed) {
    // Set before `changed` is first called, so that a caller asking `isBusy` from it sees the
    // restore running.
    m_busy = true;
    const QString name = application.propertyList().bundleName();
    // Taken now because the accepted dialog is about to delete itself. A QPointer, since the
    // window may be closed before the restore ends.
    const QPointer<QWidget> parent = m_dialog ? m_dialog->parentWidget() : nullptr;
    // The callback may run on a worker thread, so it captures the dispatch directly instead of
    // reaching it through `this`, and looks at `self` only once back on the main queue.
    m_restorer.restore(application, source.content, source.reason,
                       [&dispatch = m_dispatch, self = QPointer(this), parent, name,
                        changed](const PreferencesRestorer::Result& result) {
                           // The restorer answers on a worker thread, or on the main thread when the
                           // application did not quit.
                           dispatch.mainQueue().async([self, parent, name, changed, result] {
                               // With the flow gone, nothing more happens: no log line, no alert
                               // and no call of `changed`.
                               if (!self)
                                   return;
                               // Cleared before `changed` runs below, so the caller then sees the
                               // flow as free again.
                               self->m_busy = false;
                               if (!result) {
                                   Log::write(u"Could not restore "_s + name + u": "_s +
                                              result.error().description);
                                   self->alert(parent, u"Quillory could not restore "_s + name + u'.',
                                               result.error().description + u'.');
                               } else {
                                   Log::write(u"Restored "_s + name + u" from the window"_s);
                               }
                               if (changed)
                                   changed();
                           });
                       });
    // The first of two calls: this one lets the caller show the busy state, the one in the
    // callback shows the outcome.
    if (changed)
        changed();
}

void RestoreFlow::alert(QWidget* parent, const QString& text, const QString& details) {
    auto* box = new QMessageBox(QMessageBox::Warning, u"Quillory"_s, text, QMessageBox::Ok, parent);
    box->setInformativeText(details);
    // A path or a name is never markup.
    box->setTextFormat(Qt::PlainText);
    // `setTextFormat` on the box covers only its main text. Qt makes this label in
    // `setInformativeText`, so the lookup by its object name must come after that call.
    if (auto* informative = box->findChild<QLabel*>(u"qt_msgbox_informativelabel"_s))
        informative->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once; the box deletes itself when closed.
    box->open();
}

} // namespace quillory
