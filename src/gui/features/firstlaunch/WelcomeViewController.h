/*
 * Declares a page controller that creates its content on loading and hands the button press to a
 * delegate, which it does not own.
 */
#pragma once

#include "gui/features/firstlaunch/FirstLaunchPageViewController.h"
#include "gui/features/firstlaunch/WelcomeViewControllerDelegate.h"

#include <functional>

namespace quillory {

// The first page: what Quillory does, and "Get started".
class WelcomeViewController final : public FirstLaunchPageViewController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WelcomeViewController)

public:
    explicit WelcomeViewController(QObject* parent = nullptr);
    ~WelcomeViewController() override;

    WelcomeViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(WelcomeViewControllerDelegate* delegate) { m_delegate = delegate; }

    // "Get started"; loads the view first.
    Button* button();

    void animateIn() override;
    void animateOut(std::function<void()> completion);

protected:
    void viewDidLoad() override;
    QList<QWidget*> buttons() const override;

private:
    void getStarted();

    // Never deleted here, so whoever sets it must keep it alive or reset it to null before it
    // goes.
    WelcomeViewControllerDelegate* m_delegate = nullptr;
    // Null until viewDidLoad() assigns it, and null again if the button is destroyed.
    QPointer<Button> m_button;
};

} // namespace quillory
