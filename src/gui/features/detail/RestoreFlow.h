#pragma once

#include "core/controllers/RestoreSource.h"
#include "core/models/Application.h"
#include "core/models/DictionaryDifference.h"
#include "gui/features/detail/DifferenceDialog.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace quillory {

class Dispatch;
class PreferencesRestorer;
class UserDefaults;

// Restores and compares from the window. A restore first asks, in a dialog with the key-level difference and
// what else happens (a running application is quit and started again, the file as it is goes into the
// history); once confirmed it runs through the restorer, whose quit, replace and restart run off the main
// thread, and one restore at a time. A failure is said in an alert.
class RestoreFlow final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RestoreFlow)

public:
    enum class Kind { restore, undo };
    static inline const QString restoreButtonTitle = QStringLiteral("Restore");
    static inline const QString undoButtonTitle = QStringLiteral("Undo");

    // `defaults` holds the user's excluded keys, which a restore leaves as they are.
    RestoreFlow(PreferencesRestorer& restorer, Dispatch& dispatch, UserDefaults* defaults,
                QObject* parent = nullptr);
    ~RestoreFlow() override;

    // Opens the confirmation over `parent` and returns. `changed` runs on the main thread when a confirmed
    // restore starts and once it has ended, however it ended; not at all when it is declined.
    void confirm(QWidget* parent, const Application& application, const RestoreSource& source, Kind kind,
                 std::function<void()> changed);
    // Opens the difference between the file as it is and the source over `parent`, and returns.
    void compare(QWidget* parent, const Application& application, const RestoreSource& source);
    // A confirmed restore is running.
    bool isBusy() const { return m_busy; }
    // The dialog open now, if any.
    DifferenceDialog* openDialog() const { return m_dialog; }

    // "Restore Notes from laptop's backup?" and the rest of what the confirmation says.
    static QString confirmationTitle(const Application& application, const RestoreSource& source, Kind kind);
    static QString confirmationText(const Application& application, const RestoreSource& source,
                                    const QString& summary);
    // ", and 2 excluded keys keep this computer's values." after the summary, when there are any.
    static QString keptText(std::size_t kept);

private:
    void run(const Application& application, const RestoreSource& source,
             const std::function<void()>& changed);
    struct Difference {
        // From the file as it is to what the restore writes.
        std::vector<DictionaryDifference::Change> changes;
        // The excluded keys where the source differs, which keep this computer's values.
        std::size_t kept = 0;
    };
    // What restoring the source would change, or an alert saying why it cannot be restored.
    std::optional<Difference> differenceOrAlert(QWidget* parent, const Application& application,
                                                const RestoreSource& source);
    void alert(QWidget* parent, const QString& text, const QString& details);

    PreferencesRestorer& m_restorer;
    Dispatch& m_dispatch;
    UserDefaults* m_defaults;
    bool m_busy = false;
    QPointer<DifferenceDialog> m_dialog;
};

} // namespace quillory
