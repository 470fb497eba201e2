/*
 * Builds the page on which the user picks a folder, and keeps "Next" out of reach until
 * revealNextButton() is called. The widgets are created in viewDidLoad(), which the accessors
 * trigger by asking for the view, so callers may fill in the path before the page is shown.
 * Presses go through selectDirectory() and nextScreen() to the delegate, which decides what
 * happens. m_nextRevealed outlives a single appearance: the entrance reads it to decide whether
 * "Next" fades in again.
 */
#include "gui/features/firstlaunch/DestinationViewController.h"

#include "gui/features/firstlaunch/PathLabel.h"
#include "gui/views/common/BoldLabel.h"
#include "gui/views/common/Button.h"
#include "gui/views/style/NamedColor.h"
#include "gui/views/style/SystemFont.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace quillory {

DestinationViewController::DestinationViewController(QObject* parent)
    : FirstLaunchPageViewController(
          Look{
              .iconImage = u"Backup"_s,
              .iconTint = NamedColor::color(u"Blue"_s),
              .title = u"Give Quillory a home"_s,
              .titleSize = 32,
              .titleColor = {},
              .titleAlignment = Qt::AlignLeft,
              .titleMaximumWidth = 385,
              .rowSpacing = 30,
              .rowAlignment = Qt::AlignVCenter,
          },
          parent) {}

// A fade that has run out deletes itself and leaves the pointer null, which delete accepts; only
// one still pending when the page goes is deleted here.
DestinationViewController::~DestinationViewController() {
    delete m_nextFade.data();
}

Button* DestinationViewController::nextButton() {
    view();
    return m_nextButton;
}

PathLabel* DestinationViewController::directoryLabel() {
    view();
    return m_directoryLabel;
}

QPushButton* DestinationViewController::directoryButton() {
    view();
    return m_directoryButton;
}

void DestinationViewController::viewDidLoad() {
    FirstLaunchPageViewController::viewDidLoad();
    addRow(
        rowImage(u"Preferences"_s, NamedColor::color(u"Light Blue"_s)),
        rowText(
            u"To sync and make backups of your preferences files, Quillory needs a directory to use as a home."_s,
            {}, 0));
    addRow(rowImage(u"Cloud"_s),
           rowText(u"To sync preferences files across computers, pick a directory that is synced to the "
                   u"cloud,\ne.g. a Nextcloud, Dropbox or Syncthing folder."_s,
                   {}, 0));
    m_directoryLabel = new PathLabel(u"No destination"_s);
    m_directoryLabel->setFont(SystemFont::bold(14));
    // The empty widget fills the image column, so the path lines up with the texts above it.
    addRow(new QWidget, m_directoryLabel);

    m_nextButton = primaryButton(u"Next"_s, 48, [this] { nextScreen(); });
    m_nextButton->setEnabled(m_nextRevealed);

    m_directoryButton = new QPushButton(u"Select directory"_s);
    m_directoryButton->setFont(SystemFont::regular(13));
    m_directoryButton->setFixedSize(directoryButtonSize);
    connect(m_directoryButton, &QPushButton::clicked, this, [this] { selectDirectory(); });
    // The button starts 48 points in, right after the image column and 6 points before the texts,
    // which start at 48 + 6 = 54. It touches the grid's bottom edge, as the spacing is 0.
    hangBelowGrid(m_directoryButton, rowImageSize, 0, directoryButtonSize);
    activateLayoutConstraints();
}

QList<QWidget*> DestinationViewController::buttons() const {
    return {m_nextButton, m_directoryButton};
}

void DestinationViewController::revealNextButton() {
    view();
    m_nextRevealed = true;
    m_nextButton->setEnabled(true);
    // Choosing again during the fade leaves it running. The state is checked as well as the
    // pointer, because a stopped animation is deleted later, from the event loop, and can still be
    // there for a moment.
    if (m_nextFade && m_nextFade->state() == QAbstractAnimation::Running)
        return;
    m_nextFade = factory().fade(*m_nextButton, 1, AnimationFactory::fadeDuration);
    m_nextFade->start(QAbstractAnimation::DeleteWhenStopped);
}

void DestinationViewController::viewWillAppear() {
    // Stopped before the base class sets the alphas to 0; a fade still running would go on raising
    // the button's alpha afterwards.
    if (m_nextFade)
        m_nextFade->stop();
    FirstLaunchPageViewController::viewWillAppear();
}

void DestinationViewController::animateIn() {
    // "Next" takes no part in the entrance; it only comes back with it when a folder was chosen before.
    QList<QWidget*> fades;
    if (m_nextRevealed)
        fades.append(m_nextButton);
    runEntrance({{titleLabel(), 600}, {m_directoryButton, -600}, {gridView(), 600}}, fades);
}

void DestinationViewController::animateOut(std::function<void()> completion) {
    // A fade still running would fight the exit over the button's alpha.
    if (m_nextFade)
        m_nextFade->stop();
    // "Next" slides out with the rest although it never slid in. The grid leaves towards -600, the
    // opposite side from the one it entered by.
    runExit({{titleLabel(), 600}, {m_directoryButton, -600}, {m_nextButton, -600}, {gridView(), -600}},
            std::move(completion));
}

void DestinationViewController::selectDirectory() {
    if (m_delegate)
        m_delegate->didTapDirectoryButton(*this, *m_directoryButton);
}

void DestinationViewController::nextScreen() {
    if (m_delegate)
        m_delegate->didTapNextButton(*this, *m_nextButton);
}

} // namespace quillory
