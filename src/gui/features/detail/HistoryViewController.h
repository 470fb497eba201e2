#pragma once

#include "core/models/Application.h"
#include "core/models/HistoryVersion.h"
#include "gui/views/common/ViewController.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTableWidget>
#include <optional>
#include <vector>

namespace quillory {

class HistoryViewControllerDelegate;

// The History row of the shown application: its newest kept versions, each with when (local time) and why,
// and "Restore…" (the selected version), "Undo" (the last replace) and "Compare…" (the selected version
// against the file as it is). Each button asks the delegate, which confirms and acts.
class HistoryViewController final : public ViewController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryViewController)

public:
    // The newest versions shown; the command line lists them all.
    static constexpr int shownVersions = 5;
    static inline const QString titleText = QStringLiteral("History");
    static inline const QString restoreTitle = QStringLiteral("Restore…");
    static inline const QString undoTitle = QStringLiteral("Undo");
    static inline const QString compareTitle = QStringLiteral("Compare…");
    static inline const QString emptyText =
        QStringLiteral("No earlier versions yet. Quillory keeps a copy here each time something replaces "
                       "this application's preferences.");

    explicit HistoryViewController(QObject* parent = nullptr);
    ~HistoryViewController() override;

    HistoryViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(HistoryViewControllerDelegate* delegate) { m_delegate = delegate; }

    // The application's versions, newest first, as read from disk now. `canUndo`: a version differs from the
    // file as it is. While `busy` (a restore runs) nothing can be started.
    void configure(const Application& application, const std::vector<HistoryVersion>& versions, bool canUndo,
                   bool busy);

    // "yyyy-MM-dd HH:mm:ss" in local time.
    static QString timeText(const HistoryVersion& version);

    QTableWidget* versionsView() const { return m_versionsView; }
    QPushButton* restoreButton() const { return m_restoreButton; }
    QPushButton* undoButton() const { return m_undoButton; }
    QPushButton* compareButton() const { return m_compareButton; }
    // The selected version; none without versions.
    std::optional<HistoryVersion> selectedVersion() const;
    // The controls in the order Tab visits them; a disabled one is left out by Tab itself.
    QList<QWidget*> focusChain() const;

    void restore();
    void undo();
    void compare();

protected:
    void viewDidLoad() override;

private:
    void updateButtons();
    // The height of a row's text in the table's font.
    int rowHeight(int row) const;

    HistoryViewControllerDelegate* m_delegate = nullptr;
    std::optional<Application> m_application;
    std::vector<HistoryVersion> m_versions;
    bool m_canUndo = false;
    bool m_busy = false;
    QPointer<QLabel> m_emptyLabel;
    QPointer<QTableWidget> m_versionsView;
    QPointer<QPushButton> m_restoreButton;
    QPointer<QPushButton> m_undoButton;
    QPointer<QPushButton> m_compareButton;
};

} // namespace quillory
