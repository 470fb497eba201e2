#include "gui/features/detail/GeneralActionsViewController.h"

#include "core/controllers/BackupController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/ShellController.h"
#include "core/controllers/SyncController.h"
#include "core/platform/FileSystem.h"
#include "gui/features/detail/GeneralActionsViewControllerDelegate.h"
#include "gui/views/common/BoldLabel.h"
#include "gui/views/common/Button.h"
#include "gui/views/common/Label.h"
#include "gui/views/style/NamedColor.h"
#include "gui/views/style/SystemFont.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

constexpr int buttonFontPoints = 14;
constexpr qreal buttonCornerRadius = 4.0;
constexpr qreal buttonBorderWidth = 1.5;
// Columns of the grid: the button, the padding after it, the key, the gap, the value.
constexpr int buttonColumn = 0;
constexpr int paddingColumn = 1;
constexpr int keyColumn = 2;
constexpr int gapColumn = 3;
constexpr int valueColumn = 4;
constexpr int leadingPadding = 5;
// The padding column's width depends on the rows in use: 18 beside the action buttons, 20 beside
// the access button.
constexpr int actionsTrailingPadding = 18;
constexpr int grantAccessTrailingPadding = 20;
// The spacing a grid of rows keeps between its rows and between a key and its value.
constexpr int gridSpacing = 6;

// The button is returned without a parent and gets one when it is added to the grid, so the caller
// has to place it. One fixed width keeps the buttons in line whatever their titles.
Button* makeButton(const QString& title, const QColor& background, const QColor& border,
                   std::function<void()> action) {
    auto* button = new Button(title, SystemFont::bold(buttonFontPoints), background, border,
                              CornerRadius::custom(buttonCornerRadius), buttonBorderWidth, std::move(action));
    button->setFixedWidth(GeneralActionsViewController::buttonWidth);
    return button;
}

} // namespace

GeneralActionsViewController::GeneralActionsViewController(QObject* parent) : ViewController(parent) {}

GeneralActionsViewController::~GeneralActionsViewController() {
    // Made on first use; until it is placed in the view, nothing else owns it.
    if (m_gridView && !m_gridView->parent())
        delete m_gridView.data();
}

QWidget* GeneralActionsViewController::gridView() {
    if (!m_gridView)
        m_gridView = new QWidget;
    return m_gridView;
}

// Asking for the widget does not make the layout: removeRows does, so the layout is there once
// configure has run.
QGridLayout* GeneralActionsViewController::gridLayout() {
    gridView();
    return m_gridLayout;
}

void GeneralActionsViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto* pinned = new QVBoxLayout(view());
    // 15 points above the grid and, as the view is the grid's height plus 30, 15 below it.
    pinned->setContentsMargins(30, 15, 30, 15);
    pinned->setSpacing(0);
    // Placing the grid gives it a parent, which from then on deletes it in the destructor's stead.
    pinned->addWidget(gridView());
    addLayoutConstraint(pinned);
    activateLayoutConstraints();
}

void GeneralActionsViewController::configure(const Application& application,
                                             const BackupController& backupController,
                                             const SyncController& syncController,
                                             const MachineController& machineController,
                                             const std::optional<QUrl>& destination) {
    view();
    m_application = application;
    // The rows are made anew: a button that had the focus hands it to the button that takes its place, so
    // that Space on Backup leaves the focus on Backup.
    enum class Focused { none, backup, sync, grantAccess };
    Focused focused = Focused::none;
    if (m_backupButton && m_backupButton->hasFocus())
        focused = Focused::backup;
    else if (m_syncButton && m_syncButton->hasFocus())
        focused = Focused::sync;
    else if (m_grantAccessButton && m_grantAccessButton->hasFocus())
        focused = Focused::grantAccess;
    const Qt::FocusReason reason = view()->window()->testAttribute(Qt::WA_KeyboardFocusChange)
                                       ? Qt::TabFocusReason
                                       : Qt::OtherFocusReason;
    removeRows();
    if (application.needsFullDiskAccess()) {
        addGrantAccessRow();
    } else {
        const Machine& machine = machineController.machine();
        const bool synced = syncController.isSynced(application, machine.name());
        const std::optional<QDateTime> backupDate =
            destination ? backupController.backupDate(application, machine, *destination) : std::nullopt;
        addActionRows(backupDate, synced, syncController.modificationDate(application));
        // Not a matter of permissions: said as what it is, under the actions, which still copy its bytes.
        if (application.preferencesDamaged()) {
            constexpr int damagedRow = 2;
            m_gridLayout->addWidget(new BoldLabel(damagedKey), damagedRow, keyColumn, Qt::AlignVCenter);
            auto* text = new Label(damagedText);
            text->setWordWrap(true);
            m_gridLayout->addWidget(text, damagedRow, valueColumn, Qt::AlignVCenter);
        }
    }
    Button* successor = nullptr;
    switch (focused) {
    case Focused::backup:
        successor = m_backupButton;
        break;
    case Focused::sync:
        successor = m_syncButton;
        break;
    case Focused::grantAccess:
        successor = m_grantAccessButton;
        break;
    case Focused::none:
        break;
    }
    if (successor) {
        // The layout would show it only later, and a hidden widget takes no focus.
        successor->show();
        successor->setFocus(reason);
    }
}

QList<QWidget*> GeneralActionsViewController::focusChain() const {
    QList<QWidget*> chain;
    for (Button* button : {m_backupButton.data(), m_syncButton.data(), m_grantAccessButton.data()})
        if (button)
            chain.append(button);
    return chain;
}

void GeneralActionsViewController::removeRows() {
    QWidget* grid = gridView();
    // The rows are rebuilt from a button's own click, which must not delete the button under itself.
    const auto children = grid->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Deletion waits for the event loop, so the old rows are hidden at once; otherwise they would
    // still show among the new ones.
    for (QWidget* child : children) {
        child->hide();
        child->deleteLater();
    }
    // A grid keeps its rows and columns once made; a fresh one starts from none.
    delete m_gridLayout;
    // A widget holds one layout at a time, so the old one has to be gone before this is made on
    // the same widget.
    m_gridLayout = new QGridLayout(grid);
    m_gridLayout->setContentsMargins(leadingPadding, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(0);
    m_gridLayout->setVerticalSpacing(gridSpacing);
    // With the horizontal spacing at 0, an empty column has no width of its own; this minimum
    // makes the gap between key and value.
    m_gridLayout->setColumnMinimumWidth(gapColumn, gridSpacing);
    // The value column takes the spare width, which keeps the other columns together at the
    // leading side.
    m_gridLayout->setColumnStretch(valueColumn, 1);
}

void GeneralActionsViewController::addGrantAccessRow() {
    const QColor yellow = NamedColor::color(u"Yellow"_s);
    // removeRows has already given these buttons up for deletion, so they must not be handed out
    // any more.
    m_backupButton = nullptr;
    m_syncButton = nullptr;
    m_grantAccessButton = makeButton(u"Grant access"_s, yellow, yellow, [this] { fullDiskAccess(); });
    auto* explanation = new Label(grantAccessExplanation);
    explanation->setWordWrap(true);
    m_gridLayout->addWidget(m_grantAccessButton, 0, buttonColumn, Qt::AlignVCenter);
    // Spans the key, gap and value columns: 4 - 2 + 1 = 3.
    m_gridLayout->addWidget(explanation, 0, keyColumn, 1, valueColumn - keyColumn + 1, Qt::AlignVCenter);
    m_gridLayout->setColumnMinimumWidth(paddingColumn, grantAccessTrailingPadding);
}

void GeneralActionsViewController::addActionRows(const std::optional<QDateTime>& backupDate, bool synced,
                                                 const std::optional<QDateTime>& modificationDate) {
    m_grantAccessButton = nullptr;
    const QColor green = NamedColor::color(u"Green"_s);
    const QColor blue = NamedColor::color(u"Blue"_s);
    const QColor clear(Qt::transparent);

    m_backupButton = makeButton(u"Backup"_s, backupDate ? green : clear, green, [this] { performBackup(); });
    m_gridLayout->addWidget(m_backupButton, 0, buttonColumn, Qt::AlignVCenter);
    addDateCells(0, u"Last backup:"_s, backupDate);
    m_gridLayout->setColumnMinimumWidth(paddingColumn, actionsTrailingPadding);

    m_syncButton = synced ? makeButton(u"Unsync"_s, blue, blue, [this] { unsync(); })
                          : makeButton(u"Sync"_s, clear, blue, [this] { sync(); });
    m_gridLayout->addWidget(m_syncButton, 1, buttonColumn, Qt::AlignVCenter);
    addDateCells(1, u"Last changed:"_s, modificationDate);
}

// Without a date both cells are left out, key included, and the row holds just its button.
void GeneralActionsViewController::addDateCells(int row, const QString& key,
                                                const std::optional<QDateTime>& date) {
    if (!date)
        return;
    m_gridLayout->addWidget(new BoldLabel(key), row, keyColumn, Qt::AlignVCenter);
    m_gridLayout->addWidget(new Label(formattedDate(*date)), row, valueColumn, Qt::AlignVCenter);
}

QString GeneralActionsViewController::formattedDate(const QDateTime& date) {
    // The C locale keeps the digits Western whatever the user's language.
    return QLocale::c().toString(date.toLocalTime(), dateFormat);
}

// A click without an application or a delegate is dropped. The delegate renders the pane during
// this call, which rebuilds the rows and gives up the very button that was clicked, so no code
// after the call may count on the old rows. The same holds for sync and unsync.
void GeneralActionsViewController::performBackup() {
    if (m_application && m_delegate)
        m_delegate->didRequestBackup(*m_application);
}

void GeneralActionsViewController::sync() {
    if (m_application && m_delegate)
        m_delegate->didRequestSync(*m_application);
}

void GeneralActionsViewController::unsync() {
    if (m_application && m_delegate)
        m_delegate->didRequestUnsync(*m_application);
}

std::unique_ptr<QMessageBox> GeneralActionsViewController::makeFullDiskAccessAlert() const {
    auto alert = std::make_unique<QMessageBox>(m_gridView ? m_gridView->window() : nullptr);
    alert->setIcon(QMessageBox::Information);
    alert->setText(alertMessage);
    // What keeps this user out of this file, and what would let it in; only where opening it is refused, so
    // that no owner or mode is blamed for what they do not cause.
    const QString path = m_application ? m_application->preferences().url().toLocalFile() : QString();
    const QString details =
        !path.isEmpty() && !FileSystem::openRegularFile(path).has_value() ? accessDetails(path) : QString();
    alert->setInformativeText(details.isEmpty() ? alertInformativeText
                                                : alertInformativeText + u'\n' + details + u'\n');
    // A path is never markup.
    if (auto* informative = alert->findChild<QLabel*>(u"qt_msgbox_informativelabel"_s))
        informative->setTextFormat(Qt::PlainText);
    // The message heads the explanation below it, as an alert's message does.
    if (auto* message = alert->findChild<QLabel*>(u"qt_msgbox_label"_s)) {
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
    }
    // A button title takes "&" for a shortcut mark; doubled, it shows as itself.
    QPushButton* open =
        alert->addButton(QString(alertOpenButton).replace(u"&"_s, u"&&"_s), QMessageBox::AcceptRole);
    alert->addButton(alertOkButton, QMessageBox::RejectRole);
    alert->setDefaultButton(open);
    return alert;
}

QString GeneralActionsViewController::accessDetails(const QString& path) {
    const std::optional<FileSystem::Ownership> ownership = FileSystem::ownership(path);
    if (!ownership)
        return {};
    QString symbolic;
    for (int bit = 8; bit >= 0; --bit)
        symbolic += (ownership->permissions >> bit) & 1u ? QChar(u"rwx"[(8 - bit) % 3]) : QChar(u'-');
    const QString user = FileSystem::userName();
    QString text = u"The file "_s + path + u" belongs to "_s + ownership->owner + u" (group "_s +
                   ownership->group + u"), and its mode is "_s +
                   QString::number(ownership->permissions, 8).rightJustified(4, u'0') + u" ("_s + symbolic +
                   u"); Quillory runs as "_s + user + u". "_s;
    const bool modeLetsRead = (ownership->ownedByThisUser ? (ownership->permissions & 0400u)
                                                          : (ownership->permissions & 0004u)) != 0;
    if (modeLetsRead)
        text +=
            u"Its mode lets you read it, so a folder on the way to it keeps you out: give your user access "
            u"to that folder."_s;
    else if (ownership->ownedByThisUser)
        text += u"It is yours: \"chmod u+r "_s + ShellController::quoted(path) + u"\" lets you read it."_s;
    else
        text += u"To make it yours, an administrator can run \"sudo chown "_s + user + u' ' +
                ShellController::quoted(path) + u"\"; or its owner can let you read it."_s;
    return text;
}

// Leads to the folder that holds the preferences file, not to the file: /a/b/c.plist gives /a/b.
QUrl GeneralActionsViewController::accessSettingsUrl(const Application& application) {
    return QUrl::fromLocalFile(QFileInfo(application.preferences().url().toLocalFile()).path());
}

void GeneralActionsViewController::fullDiskAccess() {
    if (!m_application)
        return;
    // A copy: the pane may show another application once the alert is answered.
    const Application application = *m_application;
    const std::unique_ptr<QMessageBox> alert = makeFullDiskAccessAlert();
    // Blocks until the alert is answered, while other events keep being handled.
    alert->exec();
    // Only the accepting button opens the folder; the other one, or closing the alert, leaves
    // everything as it was.
    if (alert->clickedButton() && alert->buttonRole(alert->clickedButton()) == QMessageBox::AcceptRole)
        QDesktopServices::openUrl(accessSettingsUrl(application));
}

} // namespace quillory
