#include "gui/features/preferences/PreferencesWindow.h"

#include "core/models/Settings.h"
#include "gui/features/preferences/PreferencesWindowDelegate.h"
#include "gui/views/accessibility/ViewAccessibility.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QMessageBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillory {

PreferencesWindow::PreferencesWindow(UserDefaults& defaults, PreferencesWindowDelegate& delegate,
                                     QWidget* parent)
    : QDialog(parent), m_defaults(defaults), m_delegate(delegate) {
    ViewAccessibility::install();
    setWindowTitle(title);

    m_destinationLabel = new QLabel;
    m_destinationLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_destinationLabel->setWordWrap(true);
    m_destinationLabel->setMinimumWidth(360);
    m_openDestinationButton = new QPushButton(u"&Open in File Manager"_s);
    m_changeDestinationButton = new QPushButton(u"&Change…"_s);
    connect(m_openDestinationButton, &QPushButton::clicked, this, &PreferencesWindow::openDestination);
    connect(m_changeDestinationButton, &QPushButton::clicked, this,
            [this] { m_delegate.chooseDestination(); });
    auto* destinationButtons = new QHBoxLayout;
    destinationButtons->addWidget(m_openDestinationButton);
    destinationButtons->addWidget(m_changeDestinationButton);
    destinationButtons->addStretch(1);
    auto* destination = new QVBoxLayout;
    destination->addWidget(m_destinationLabel);
    destination->addLayout(destinationButtons);

    m_backupWhenIdleBox = new QCheckBox(u"Back up again when &idle"_s);
    m_backupWhenIdleBox->setToolTip(u"When you have been away for a while, the applications backed up before "
                                    u"are backed up again."_s);
    connect(m_backupWhenIdleBox, &QCheckBox::toggled, this, &PreferencesWindow::setBackupWhenIdle);
    m_startAtLoginBox = new QCheckBox(u"Start at &login"_s);
    connect(m_startAtLoginBox, &QCheckBox::toggled, this, [this](bool starts) {
        if (starts != m_delegate.startsAtLogin())
            m_delegate.setStartsAtLogin(starts);
        // The entry on disk decides.
        refresh();
    });

    auto* form = new QFormLayout;
    auto* destinationTitle = new QLabel(u"Backup &destination:"_s);
    // The label's mnemonic goes to the first control of the row.
    destinationTitle->setBuddy(m_openDestinationButton);
    form->addRow(destinationTitle, destination);
    form->addRow(u"Backups:"_s, m_backupWhenIdleBox);
    form->addRow(u"Startup:"_s, m_startAtLoginBox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The style's icon for Close drew dark on a dark window; the word says it all.
    buttons->button(QDialogButtonBox::Close)->setIcon(QIcon());
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    setTabOrder(m_openDestinationButton, m_changeDestinationButton);
    setTabOrder(m_changeDestinationButton, m_backupWhenIdleBox);
    setTabOrder(m_backupWhenIdleBox, m_startAtLoginBox);
    refresh();
}

PreferencesWindow::~PreferencesWindow() = default;

void PreferencesWindow::refresh() {
    const Settings settings(m_defaults);
    const std::optional<QUrl> destination = settings.destination();
    const QString path = destination ? destination->toLocalFile() : QString();
    m_destinationLabel->setText(path.isEmpty() ? noDestinationText : path);
    m_destinationLabel->setAccessibleName(u"Backup destination"_s);
    m_destinationLabel->setAccessibleDescription(m_destinationLabel->text());
    m_openDestinationButton->setEnabled(!path.isEmpty());
    const QSignalBlocker idle(m_backupWhenIdleBox);
    m_backupWhenIdleBox->setChecked(settings.backupWhenIdle());
    const QSignalBlocker login(m_startAtLoginBox);
    m_startAtLoginBox->setChecked(m_delegate.startsAtLogin());
}

bool PreferencesWindow::event(QEvent* event) {
    // Back from the folder chooser, or from another program that changed a setting.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        refresh();
    return QDialog::event(event);
}

void PreferencesWindow::openDestination() {
    if (const std::optional<QUrl> destination = Settings(m_defaults).destination())
        QDesktopServices::openUrl(*destination);
}

void PreferencesWindow::setBackupWhenIdle(bool backs) {
    if (auto stored = Settings(m_defaults).setBackupWhenIdle(backs); !stored)
        QMessageBox::warning(this, u"Quillory"_s, stored.error().description);
    refresh();
}

} // namespace quillory
