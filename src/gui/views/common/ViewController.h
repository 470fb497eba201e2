#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QLayout;
class QWidget;

namespace quillory {

// The base of every screen and pane: it owns one view, created on first use by loadView() and then emptied
// and rebuilt by viewDidLoad(). The layouts a controller installs are its layout constraints; it activates
// them together and can drop them all at once to build again.
class ViewController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewController)

public:
    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    // Loads the view the first time; the same view afterwards.
    QWidget* view();
    bool isViewLoaded() const { return !m_view.isNull(); }

    QString title() const { return m_title; }
    void setTitle(const QString& title);

    const QList<QPointer<QLayout>>& layoutConstraints() const { return m_layoutConstraints; }

Q_SIGNALS:
    void titleChanged(const QString& title);

protected:
    // Creates the view and hands it to setView(); the default is a plain widget.
    virtual void loadView();
    // Removes every child view of the view and drops the layout constraints. Subclasses call this first,
    // then build their content and collect its layouts with addLayoutConstraint().
    virtual void viewDidLoad();

    void setView(QWidget* view);

    void addLayoutConstraint(QLayout* layout);
    // Enables every collected layout and lays it out now.
    void activateLayoutConstraints();
    // Disables and deletes every collected layout (a widget holds one layout, so a rebuild needs the old one
    // gone), then forgets them.
    void clearLayoutConstraints();
    // Deletes every child widget of the view.
    void removeAllSubviews();

private:
    QPointer<QWidget> m_view;
    QList<QPointer<QLayout>> m_layoutConstraints;
    QString m_title;
};

} // namespace quillory
