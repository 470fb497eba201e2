#include "gui/features/firstlaunch/WelcomeWindow.h"

#include "gui/views/accessibility/ViewAccessibility.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace quillory {

WelcomeWindow::WelcomeWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    // Before anything asks how to present the window.
    ViewAccessibility::install();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

WelcomeWindow::~WelcomeWindow() {
    // The view outlives the window; its controller deletes it.
    if (m_contentView)
        m_contentView->setParent(nullptr);
}

void WelcomeWindow::configure() {
    // Equal minimum and maximum: window managers offer no resizing and no maximize.
    setFixedSize(frameSize);
    setWindowTitle(u"Welcome to Quillory"_s);
    move(0, 0);
}

void WelcomeWindow::setContentView(QWidget* view) {
    if (m_contentView == view)
        return;
    if (m_contentView) {
        layout()->removeWidget(m_contentView);
        m_contentView->setParent(nullptr);
    }
    m_contentView = view;
    if (view)
        layout()->addWidget(view);
}

void WelcomeWindow::mousePressEvent(QMouseEvent* event) {
    // Only presses that no view took reach the window: they land on the background.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace quillory
