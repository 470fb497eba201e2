#pragma once

#include <QPointer>
#include <QWidget>

namespace quillory {

// The window of the welcome flow: 800 × 480, never resized, titled "Welcome to Quillory" (the name the
// window list shows). It can be moved by dragging its background. It shows one content view but does not
// own it: the view controller that made the view does.
class WelcomeWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WelcomeWindow)

public:
    static constexpr QSize frameSize{800, 480};

    explicit WelcomeWindow(QWidget* parent = nullptr);
    ~WelcomeWindow() override;

    // Size limits, title and frame; called once, right after creating the window.
    void configure();

    QWidget* contentView() const { return m_contentView; }
    // Fills the window with the view; a view shown before goes back to its owner.
    void setContentView(QWidget* view);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> m_contentView;
};

} // namespace quillory
