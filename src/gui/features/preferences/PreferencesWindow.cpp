/*
 * Builds the preferences dialog and keeps its widgets in step with the stored settings and with
 * what the delegate reports. A change goes to Settings or to the delegate first, and the widgets
 * are then filled again from there, so a change that failed does not stay on screen. refresh()
 * covers the whole window and ends in refreshApplications(), which ends in refreshExcludedKeys();
 * adding or removing a key needs only that last step. A full refresh also follows a settings
 * change while the window is visible, and its return into view.
 */
#include "gui/features/preferences/PreferencesWindow.h"

#include "core/models/ExcludedKeys.h"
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

// Some handlers connected here use widgets that are created further down: the combo box's handler
// reaches the key list, and the list's handler reaches the Remove button. Nothing may therefore
// fill the combo box, the list or the field before all of them exist; the refresh() near the end
// is the first to do so.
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
    // The label is not touched here: a newly chosen destination shows with the next refresh().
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
    // The comparison keeps the delegate from being asked for a state it already reports. If the
    // user ticks the box and startsAtLogin() still answers false afterwards, refresh() unticks it
    // again.
    connect(m_startAtLoginBox, &QCheckBox::toggled, this, [this](bool starts) {
        if (starts != m_delegate.startsAtLogin())
            m_delegate.setStartsAtLogin(starts);
        // The entry on disk decides.
        refresh();
    });

    m_excludedApplicationBox = new QComboBox;
    m_excludedApplicationBox->setAccessibleName(u"Application"_s);
    m_excludedApplicationBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // What was said about another application's keys is no longer true of these.
    connect(m_excludedApplicationBox, &QComboBox::currentIndexChanged, this, [this] {
        say(QString());
        refreshExcludedKeys();
    });
    m_excludedKeysList = new QListWidget;
    m_excludedKeysList->setAccessibleName(u"Excluded keys"_s);
    m_excludedKeysList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Room for a few names and the defaults; more scroll.
    m_excludedKeysList->setMinimumHeight(90);
    m_excludedKeysList->setMaximumHeight(150);
    // Remove acts on the current row, the one the keyboard is on, when it is one of the user's names.
    connect(m_excludedKeysList, &QListWidget::currentItemChanged, this,
            [this] { m_removeExcludedKeyButton->setEnabled(removableKey().has_value()); });
    m_excludedKeyField = new QLineEdit;
    m_excludedKeyField->setAccessibleName(u"Key to exclude"_s);
    m_excludedKeyField->setPlaceholderText(u"Key or Group/Key"_s);
    m_excludedKeyField->setMinimumWidth(200);
    connect(m_excludedKeyField, &QLineEdit::returnPressed, this, &PreferencesWindow::addExcludedKey);
    connect(m_excludedKeyField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_addExcludedKeyButton->setEnabled(!text.isEmpty() && chosenApplication().has_value());
    });
    m_addExcludedKeyButton = new QPushButton(u"&Add"_s);
    m_addExcludedKeyButton->setAccessibleDescription(u"Keeps this computer's value of the key"_s);
    // A push button in a dialog can become its default button. Return in the field already adds
    // through returnPressed, and with Add as the default it could click this button as well.
    m_addExcludedKeyButton->setAutoDefault(false);
    connect(m_addExcludedKeyButton, &QPushButton::clicked, this, &PreferencesWindow::addExcludedKey);
    m_removeExcludedKeyButton = new QPushButton(u"&Remove"_s);
    m_removeExcludedKeyButton->setAccessibleDescription(u"Syncs the selected key again"_s);
    m_removeExcludedKeyButton->setAutoDefault(false);
    connect(m_removeExcludedKeyButton, &QPushButton::clicked, this, &PreferencesWindow::removeExcludedKey);
    m_excludedKeysNote = new QLabel;
    m_excludedKeysNote->setWordWrap(true);
    m_excludedKeysNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(m_excludedKeyField, 1);
    keyRow->addWidget(m_addExcludedKeyButton);
    keyRow->addWidget(m_removeExcludedKeyButton);
    auto* excluded = new QVBoxLayout;
    auto* excludedHelp =
        new QLabel(u"These keys keep this computer's value whatever another computer sends.\n"
                   u"A key is its name, Group/Key for a nested one, or a beginning and a *."_s);
    excluded->addWidget(m_excludedApplicationBox, 0, Qt::AlignLeft);
    excluded->addWidget(excludedHelp);
    excluded->addWidget(m_excludedKeysList);
    excluded->addLayout(keyRow);
    excluded->addWidget(m_excludedKeysNote);

    auto* form = new QFormLayout;
    auto* destinationTitle = new QLabel(u"Backup &destination:"_s);
    // The label's mnemonic goes to the first control of the row.
    destinationTitle->setBuddy(m_openDestinationButton);
    form->addRow(destinationTitle, destination);
    form->addRow(u"Backups:"_s, m_backupWhenIdleBox);
    form->addRow(u"Startup:"_s, m_startAtLoginBox);
    auto* excludedTitle = new QLabel(u"Excluded &keys:"_s);
    excludedTitle->setBuddy(m_excludedApplicationBox);
    form->addRow(excludedTitle, excluded);
    // The field's own mnemonic, beside the list's.
    auto* fieldShortcut = new QLabel(u"&New key:"_s);
    fieldShortcut->setBuddy(m_excludedKeyField);
    keyRow->insertWidget(0, fieldShortcut);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The style's icon for Close drew dark on a dark window; the word says it all.
    buttons->button(QDialogButtonBox::Close)->setIcon(QIcon());
    // Close has the reject role, so the button box reports a click on it as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // This has to come after the layouts have put the widgets into the dialog, because Qt links
    // the tab order only between widgets of the same window. Each call continues the chain from
    // the widget where the previous one ended.
    setTabOrder(m_openDestinationButton, m_changeDestinationButton);
    setTabOrder(m_changeDestinationButton, m_backupWhenIdleBox);
    setTabOrder(m_backupWhenIdleBox, m_startAtLoginBox);
    setTabOrder(m_startAtLoginBox, m_excludedApplicationBox);
    setTabOrder(m_excludedApplicationBox, m_excludedKeysList);
    setTabOrder(m_excludedKeysList, m_excludedKeyField);
    setTabOrder(m_excludedKeyField, m_addExcludedKeyButton);
    setTabOrder(m_addExcludedKeyButton, m_removeExcludedKeyButton);
    refresh();
    // Hidden, it reads them when it is shown.
    m_settingsObservation = m_defaults.observeChanges([this] {
        if (isVisible())
            refresh();
    });
}

PreferencesWindow::~PreferencesWindow() = default;

// Reads everything anew and writes nothing. The two signal blockers last until the end of the
// method: without them, setChecked() with a changed value would run the toggled handlers, which
// store the value again and call refresh() from within itself.
void PreferencesWindow::refresh() {
    const Settings settings(m_defaults);
    const std::optional<QUrl> destination = settings.destination();
    // toLocalFile() gives an empty string for a URL that is not a local file, so such a
    // destination looks the same here as none at all: the placeholder text is shown and the Open
    // button is disabled.
    const QString path = destination ? destination->toLocalFile() : QString();
    m_destinationLabel->setText(path.isEmpty() ? noDestinationText : path);
    m_destinationLabel->setAccessibleName(u"Backup destination"_s);
    m_destinationLabel->setAccessibleDescription(m_destinationLabel->text());
    m_openDestinationButton->setEnabled(!path.isEmpty());
    const QSignalBlocker idle(m_backupWhenIdleBox);
    m_backupWhenIdleBox->setChecked(settings.backupWhenIdle());
    const QSignalBlocker login(m_startAtLoginBox);
    m_startAtLoginBox->setChecked(m_delegate.startsAtLogin());
    refreshApplications();
}

// Rebuilds the combo box only when the names or identifiers differ, in order, from what it shows.
// m_applications is replaced in either case, because an application may have changed while its row
// reads the same, and chosenApplication() answers from that list.
void PreferencesWindow::refreshApplications() {
    const QString chosen = m_excludedApplicationBox->currentData().toString();
    m_applications = m_delegate.applications();
    bool same = m_excludedApplicationBox->count() == m_applications.size();
    for (qsizetype index = 0; same && index < m_applications.size(); ++index) {
        const ApplicationPropertyList& listed = m_applications.at(index).propertyList();
        same = m_excludedApplicationBox->itemText(int(index)) == listed.bundleName() &&
               m_excludedApplicationBox->itemData(int(index)).toString() == listed.bundleIdentifier();
    }
    // The same applications: the one chosen stays, and so does the open list.
    if (!same) {
        // Clearing and filling would otherwise emit currentIndexChanged, whose handler wipes the
        // note and rebuilds the key list halfway through. The call at the end of the method does
        // that work once.
        const QSignalBlocker blocker(m_excludedApplicationBox);
        m_excludedApplicationBox->clear();
        for (const Application& application : std::as_const(m_applications))
            m_excludedApplicationBox->addItem(application.propertyList().bundleName(),
                                              application.propertyList().bundleIdentifier());
        // The choice is found again by identifier, not by position. If B was chosen in A, B and
        // the new list is A, C, B, the index moves from 1 to 2; if B is gone, findData() gives -1
        // and the first row is chosen.
        const int index = m_excludedApplicationBox->findData(chosen);
        m_excludedApplicationBox->setCurrentIndex(index >= 0 ? index : 0);
    }
    m_excludedApplicationBox->setEnabled(!m_applications.isEmpty());
    refreshExcludedKeys();
}

// Looks the application up by the identifier kept as item data, so two applications with the same
// name stay distinct. It returns a copy, which a caller can go on using after refresh() has
// replaced m_applications. An empty combo box gives no application.
std::optional<Application> PreferencesWindow::chosenApplication() const {
    const QString identifier = m_excludedApplicationBox->currentData().toString();
    for (const Application& application : m_applications) {
        if (application.propertyList().bundleIdentifier() == identifier)
            return application;
    }
    return std::nullopt;
}

// Shows the chosen application's excluded keys and enables the controls to match. The names start
// as an empty success rather than an error, so that having no application is told apart from a
// failed read. After a failed read only the default rows are left, and the controls are disabled.
void PreferencesWindow::refreshExcludedKeys() {
    const std::optional<Application> application = chosenApplication();
    std::expected<QStringList, UserDefaults::Error> names = QStringList();
    // The user's names, then the defaults of the application's kind.
    QStringList rows;
    // Marks where the user's rows end. With two names and one default it is 2: rows 0 and 1 can be
    // selected and removed, row 2 cannot.
    qsizetype usersRows = 0;
    if (application) {
        names = Settings(m_defaults).excludedKeys(application->propertyList().bundleIdentifier());
        rows = names.value_or(QStringList());
        usersRows = rows.size();
        for (const ExcludedKeys::Default& entry : ExcludedKeys::defaults(application->preferences().kind()))
            rows.append(entry.pattern + u" (always: "_s + entry.description + u')');
    }
    bool same = m_excludedKeysList->count() == rows.size();
    for (qsizetype row = 0; same && row < rows.size(); ++row) {
        const QListWidgetItem* item = m_excludedKeysList->item(int(row));
        // The text alone does not tell whose row it is, so the selectable flag has to match too.
        same =
            item->text() == rows.at(row) && bool(item->flags() & Qt::ItemIsSelectable) == (row < usersRows);
    }
    // The same rows: the one the keyboard is on and the scrolling stay.
    if (!same) {
        // The text is copied before clear(), which deletes the items. Only the user's rows are
        // compared with it below, so after a removal no row is made current in its place.
        const QString selected =
            m_excludedKeysList->currentItem() ? m_excludedKeysList->currentItem()->text() : QString();
        m_excludedKeysList->clear();
        for (qsizetype row = 0; row < rows.size(); ++row) {
            auto* item = new QListWidgetItem(rows.at(row), m_excludedKeysList);
            if (row < usersRows) {
                item->setToolTip(u"Excluded by you"_s);
                if (rows.at(row) == selected)
                    m_excludedKeysList->setCurrentItem(item);
            } else {
                // Always excluded: shown, never selectable, so Remove cannot be offered for them.
                item->setFlags(Qt::ItemIsEnabled);
            }
        }
    }
    const bool usable = application && names.has_value();
    m_excludedKeysList->setEnabled(usable);
    m_excludedKeyField->setEnabled(usable);
    m_addExcludedKeyButton->setEnabled(usable && !m_excludedKeyField->text().isEmpty());
    // Set here as well as in the currentItemChanged handler: that signal does not come when the
    // rows stay as they are, and the handler does not look at whether the names could be read.
    m_removeExcludedKeyButton->setEnabled(usable && removableKey().has_value());
    // With a readable list and an application the note is left alone, so what addExcludedKey() or
    // removeExcludedKey() said just before this call stays visible. A read error replaces it.
    if (!names)
        say(names.error().description);
    else if (!application)
        say(u"No application with preferences yet."_s);
}

// The row's text can serve as the key because the user's rows hold the bare name, while default
// rows carry a description as well. The flag has to be checked because a default row is still
// enabled, and so can become the current row without being selectable.
std::optional<QString> PreferencesWindow::removableKey() const {
    const QListWidgetItem* item = m_excludedKeysList->currentItem();
    if (!item || !(item->flags() & Qt::ItemIsSelectable))
        return std::nullopt;
    return item->text();
}

void PreferencesWindow::say(const QString& note) {
    m_excludedKeysNote->setText(note);
    // The field is where the focus is when a key is added: a screen reader reads its description out.
    m_excludedKeyField->setAccessibleDescription(note);
}

// The checks run from the key itself to what is stored: a refused key, an unreadable list, a key
// already listed, one covered by a default, and last the write. Only a successful write clears the
// field; after every other outcome the text stays there to be corrected.
void PreferencesWindow::addExcludedKey() {
    const std::optional<Application> application = chosenApplication();
    const QString key = m_excludedKeyField->text();
    if (!application || key.isEmpty())
        return;
    if (const std::optional<QString> refusal = ExcludedKeys::refusal(key)) {
        say(*refusal);
        // Nothing was stored, so the key list needs no refresh.
        return;
    }
    const QString& identifier = application->propertyList().bundleIdentifier();
    Settings settings(m_defaults);
    const auto listed = settings.excludedKeys(identifier);
    const QString name = application->propertyList().bundleName();
    if (!listed) {
        say(listed.error().description);
    } else if (listed->contains(key)) {
        // This compares whole entries and not patterns: with Window* listed, adding WindowSize
        // passes this test. The default patterns are tried next, against the key split at its
        // slashes, so Group/Key is passed as the two parts Group and Key.
        say(key + u" was already excluded."_s);
    } else if (const auto byDefault = ExcludedKeys(application->preferences().kind(), *listed)
                                          .excludingDefault(key.split(u'/'))) {
        say(key + u" is excluded by default ("_s + byDefault->pattern + u", "_s + byDefault->description +
            u")."_s);
    } else if (auto stored = settings.addExcludedKeys(identifier, {key}); !stored) {
        say(stored.error().description);
    } else {
        // Emptying the field also disables Add, through textChanged. The message below can still
        // name the key because it was copied out of the field at the start.
        m_excludedKeyField->clear();
        say(key + u" is excluded; "_s + name + u" on this computer keeps its own value."_s);
    }
    refreshExcludedKeys();
}

// The application and the key are taken as copies up front, since the refresh below deletes the
// list item the key came from. The note is set before that refresh, which replaces it only if the
// list can then not be read.
void PreferencesWindow::removeExcludedKey() {
    const std::optional<Application> application = chosenApplication();
    const std::optional<QString> removable = removableKey();
    if (!application || !removable)
        return;
    const QString key = *removable;
    if (auto removed =
            Settings(m_defaults).removeExcludedKeys(application->propertyList().bundleIdentifier(), {key});
        !removed)
        say(removed.error().description);
    else
        say(key + u" syncs again."_s);
    refreshExcludedKeys();
    // Remove is disabled now: the focus goes back to the list rather than to wherever Qt moves it.
    m_excludedKeysList->setFocus(Qt::OtherFocusReason);
}

bool PreferencesWindow::event(QEvent* event) {
    // Back from the folder chooser, or from another program: once per return into view, the show and the
    // activation that follows it being one.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowActivate:
        // Show finds the flag false, reads and sets it, so the WindowActivate that follows skips
        // the read. A later WindowDeactivate clears the flag, and the next activation reads again.
        if (!m_readSinceShown)
            refresh();
        m_readSinceShown = true;
        break;
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        m_readSinceShown = false;
        break;
    default:
        break;
    }
    // The events are only observed: QDialog still handles each of them.
    return QDialog::event(event);
}

// Takes the destination from the settings at the moment of the click and not from the label, which
// may be showing the placeholder text. Without a destination nothing happens.
void PreferencesWindow::openDestination() {
    if (const std::optional<QUrl> destination = Settings(m_defaults).destination())
        QDesktopServices::openUrl(*destination);
}

// The refresh runs after a failure too: if the user ticks the box and storing fails, the warning
// is shown first and the box then returns to the stored value.
void PreferencesWindow::setBackupWhenIdle(bool backs) {
    if (auto stored = Settings(m_defaults).setBackupWhenIdle(backs); !stored)
        QMessageBox::warning(this, u"Quillory"_s, stored.error().description);
    refresh();
}

} // namespace quillory
