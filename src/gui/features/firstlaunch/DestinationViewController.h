#pragma once

#include "gui/features/firstlaunch/DestinationViewControllerDelegate.h"
#include "gui/features/firstlaunch/FirstLaunchPageViewController.h"

#include <QAbstractAnimation>
#include <functional>

class QPushButton;

namespace quillory {

class PathLabel;

// The second page: why Quillory needs a folder, "Select directory", the chosen folder, and "Next" once there
// is one.
class DestinationViewController final : public FirstLaunchPageViewController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DestinationViewController)

public:
    static constexpr QSize directoryButtonSize{120, 48};

    explicit DestinationViewController(QObject* parent = nullptr);
    ~DestinationViewController() override;

    DestinationViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(DestinationViewControllerDelegate* delegate) { m_delegate = delegate; }

    // Each loads the view first.
    Button* nextButton();
    PathLabel* directoryLabel();
    QPushButton* directoryButton();

    // Fades "Next" in and makes it pressable; it stays so, also when the page appears again. Until then it is
    // invisible and cannot be pressed, not even from the keyboard.
    void revealNextButton();
    bool isNextButtonRevealed() const { return m_nextRevealed; }

    void animateIn() override;
    void animateOut(std::function<void()> completion);

protected:
    void viewDidLoad() override;
    QList<QWidget*> buttons() const override;
    void viewWillAppear() override;

private:
    void selectDirectory();
    void nextScreen();

    DestinationViewControllerDelegate* m_delegate = nullptr;
    QPointer<Button> m_nextButton;
    QPointer<PathLabel> m_directoryLabel;
    QPointer<QPushButton> m_directoryButton;
    QPointer<QAbstractAnimation> m_nextFade;
    bool m_nextRevealed = false;
};

} // namespace quillory
