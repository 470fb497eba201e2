#pragma once

#include "gui/views/common/BoldLabel.h"
#include "gui/views/common/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <functional>

namespace quillory {

// What the detail pane shows while no application is selected: why (no application has preferences yet, the
// search found none, or nothing is selected), what Quillory looks for and where, and what to do next. With
// nothing selected there is nothing to back up or sync, so it offers no such action.
class EmptyStateViewController final : public ViewController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptyStateViewController)

public:
    enum class Reason { noApplications, noSearchResult, nothingSelected };

    static constexpr int titlePoints = 20;
    static inline const QString noApplicationsTitle = QStringLiteral("No applications with preferences yet");
    static inline const QString nothingSelectedTitle = QStringLiteral("No application selected");
    static inline const QString lookAgainTitle = QStringLiteral("&Look Again");

    explicit EmptyStateViewController(QObject* parent = nullptr);
    ~EmptyStateViewController() override;

    // `query` only for a search without result; `applicationFolders` where applications are looked for, in
    // search order; `preferencesFolders` where their preferences are.
    void configure(Reason reason, const QString& query, const QStringList& applicationFolders,
                   const QStringList& preferencesFolders);
    // Called by "Look Again", which shows only when no application was found at all.
    void setLookAgainAction(std::function<void()> action) { m_lookAgain = std::move(action); }

    Reason reason() const { return m_reason; }
    static QString titleText(Reason reason, const QString& query);
    static QString nextStepText(Reason reason);
    // The paragraph naming the kinds of application Quillory knows and the folders it searches.
    static QString lookedForText(const QStringList& applicationFolders,
                                 const QStringList& preferencesFolders);

    BoldLabel* titleLabel() const { return m_titleLabel; }
    QLabel* lookedForLabel() const { return m_lookedForLabel; }
    QLabel* nextStepLabel() const { return m_nextStepLabel; }
    QPushButton* lookAgainButton() const { return m_lookAgainButton; }

protected:
    void viewDidLoad() override;

private:
    Reason m_reason = Reason::noApplications;
    std::function<void()> m_lookAgain;
    QPointer<BoldLabel> m_titleLabel;
    QPointer<QLabel> m_lookedForLabel;
    QPointer<QLabel> m_nextStepLabel;
    QPointer<QPushButton> m_lookAgainButton;
};

} // namespace quillory
