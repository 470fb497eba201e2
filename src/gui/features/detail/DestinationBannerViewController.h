#pragma once

#include "gui/views/common/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <functional>

namespace quillory {

// A strip at the top of the detail pane while the destination folder is not there (a cloud drive not
// mounted, a folder renamed or removed): it says so in the words the command line uses, and "Choose
// another…" opens the folder chooser. Hidden while the destination is there.
class DestinationBannerViewController final : public ViewController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DestinationBannerViewController)

public:
    static inline const QString chooseAnotherTitle = QStringLiteral("Choose &another…");

    explicit DestinationBannerViewController(QObject* parent = nullptr);
    ~DestinationBannerViewController() override;

    // Shows the banner for a destination that is not there, or hides it (an empty path).
    void configure(const QString& missingDestination);
    void setChooseAnotherAction(std::function<void()> action) { m_chooseAnother = std::move(action); }

    QLabel* messageLabel() const { return m_messageLabel; }
    QPushButton* chooseAnotherButton() const { return m_chooseAnotherButton; }

protected:
    void viewDidLoad() override;

private:
    std::function<void()> m_chooseAnother;
    QPointer<QLabel> m_messageLabel;
    QPointer<QPushButton> m_chooseAnotherButton;
};

} // namespace quillory
