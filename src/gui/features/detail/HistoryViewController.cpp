/*
 * Shows the newest history versions in a table and turns its three buttons into requests to a
 * delegate. `viewDidLoad` builds the widgets, and `configure` then fills them at each render,
 * rebuilding the rows only when they differ. Row n of the table stands for element n of
 * `m_versions`, which is how a selection becomes a version, so the two must change together.
 * `updateButtons` derives the enabled states from the selection, `m_busy` and `m_canUndo`, and the
 * request methods check their conditions again before calling the delegate.
 */
#include "gui/features/detail/HistoryViewController.h"

#include "gui/features/detail/GeneralActionsViewController.h"
#include "gui/features/detail/HistoryViewControllerDelegate.h"
#include "gui/views/common/BoldLabel.h"
#include "gui/views/common/KeyboardFocusRing.h"
#include "gui/views/common/Label.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

constexpr int timeColumn = 0;
constexpr int reasonColumn = 1;
constexpr int rowSpacing = 8;

} // namespace

HistoryViewController::HistoryViewController(QObject* parent) : ViewController(parent) {}

HistoryViewController::~HistoryViewController() = default;

QString HistoryViewController::timeText(const HistoryVersion& version) {
    return GeneralActionsViewController::formattedDate(version.time);
}

// Creates the widgets without a parent; the layout built on `view()` at the end adopts them. The
// members are QPointers, so they turn null when the view deletes its children.
void HistoryViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setAccessibleName(titleText);

    auto* title = new BoldLabel(titleText);
    m_emptyLabel = new Label(emptyText);
    m_emptyLabel->setWordWrap(true);

    // A flat list of versions with two columns: a table to a screen reader, not a tree.
    m_versionsView = new QTableWidget(0, 2);
    m_versionsView->setAccessibleName(u"Kept versions"_s);
    m_versionsView->setHorizontalHeaderLabels({u"Time"_s, u"Reason"_s});
    m_versionsView->verticalHeader()->hide();
    // Rows as tall as their text, as in a list: the hidden row header's own minimum would make them taller.
    m_versionsView->verticalHeader()->setMinimumSectionSize(1);
    m_versionsView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_versionsView->horizontalHeader()->setHighlightSections(false);
    m_versionsView->setShowGrid(false);
    m_versionsView->setWordWrap(false);
    m_versionsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_versionsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_versionsView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for Restore…; the arrows move between the rows.
    m_versionsView->setTabKeyNavigation(false);
    // No scroll bars are needed because `configure` fixes the table's height to fit all its rows.
    // A reason too long for its column can be read in the tooltip.
    m_versionsView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_versionsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The time column takes the width of its text and the reason gets what is left.
    m_versionsView->horizontalHeader()->setStretchLastSection(true);
    m_versionsView->horizontalHeader()->setSectionResizeMode(timeColumn, QHeaderView::ResizeToContents);
    m_versionsView->setFocusPolicy(Qt::StrongFocus);
    KeyboardFocusRing::install(m_versionsView);
    // The slot uses buttons that are created just below. The table has no rows until `configure`,
    // so no selection change arrives before they exist.
    connect(m_versionsView, &QTableWidget::itemSelectionChanged, this, &HistoryViewController::updateButtons);

    m_restoreButton = new QPushButton(restoreTitle);
    m_restoreButton->setAccessibleDescription(u"Put the selected version back"_s);
    m_undoButton = new QPushButton(undoTitle);
    m_undoButton->setAccessibleDescription(u"Put back the file the last replace kept"_s);
    m_compareButton = new QPushButton(compareTitle);
    m_compareButton->setAccessibleDescription(
        u"Show how the selected version differs from the file as it is"_s);
    connect(m_restoreButton, &QPushButton::clicked, this, &HistoryViewController::restore);
    connect(m_undoButton, &QPushButton::clicked, this, &HistoryViewController::undo);
    connect(m_compareButton, &QPushButton::clicked, this, &HistoryViewController::compare);
    // Never the dialog's default: Return in the table does not restore.
    for (QPushButton* button : {m_restoreButton.data(), m_undoButton.data(), m_compareButton.data()})
        button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_restoreButton);
    buttons->addWidget(m_undoButton);
    buttons->addWidget(m_compareButton);
    buttons->addStretch(1);

    auto* column = new QVBoxLayout(view());
    // In line with the actions above it.
    column->setContentsMargins(35, 0, 30, 15);
    column->setSpacing(rowSpacing);
    column->addWidget(title);
    column->addWidget(m_emptyLabel);
    column->addWidget(m_versionsView);
    column->addLayout(buttons);
    addLayoutConstraint(column);
    activateLayoutConstraints();
}

// Compares the new input with what is shown before overwriting any member, then either refreshes
// only the buttons or makes the rows again.
void HistoryViewController::configure(const Application& application,
                                      const std::vector<HistoryVersion>& versions, bool canUndo, bool busy) {
    // Called for its effect: the widgets used below must have been loaded.
    view();
    const bool sameApplication = m_application && m_application->propertyList().bundleIdentifier() ==
                                                      application.propertyList().bundleIdentifier();
    // Read while `m_versions` still matches the table's rows; after the move below, the same row
    // number could name another version. A selection is not carried over to another application.
    const std::optional<HistoryVersion> selected = sameApplication ? selectedVersion() : std::nullopt;
    // Cut to the rows that fit: seven versions give the first five, three give all three.
    std::vector<HistoryVersion> shown(
        versions.begin(), versions.begin() + std::min<std::ptrdiff_t>(shownVersions, std::ssize(versions)));
    // The same rows again (a render on every change of this computer's activity): the table, its selection
    // and its scrolling stay as the user left them.
    const bool sameRows = sameApplication && shown == m_versions;
    m_application = application;
    m_canUndo = canUndo;
    m_busy = busy;
    if (sameRows) {
        // Equal rows can still come with a new `canUndo` or `busy`.
        updateButtons();
        return;
    }
    m_versions = std::move(shown);

    // Keeps the table from reporting selection changes while its rows are half made; the buttons
    // are brought up to date once, at the end.
    const QSignalBlocker blocker(m_versionsView);
    m_versionsView->clearContents();
    m_versionsView->setRowCount(int(m_versions.size()));
    int current = -1;
    for (int row = 0; row < std::ssize(m_versions); ++row) {
        const HistoryVersion& version = m_versions.at(std::size_t(row));
        m_versionsView->setItem(row, timeColumn, new QTableWidgetItem(timeText(version)));
        auto* reason = new QTableWidgetItem(version.reason);
        reason->setToolTip(version.reason);
        m_versionsView->setItem(row, reasonColumn, reason);
        // Measured after both items are set, since the height comes from their contents.
        m_versionsView->setRowHeight(row, rowHeight(row));
        // Which version is kept when the rows are made again: the one selected, else the newest.
        if (current < 0 || (selected && selected->name == version.name))
            current = row;
    }
    if (current >= 0)
        m_versionsView->setCurrentCell(current, timeColumn);
    const bool empty = m_versions.empty();
    m_emptyLabel->setVisible(empty);
    m_versionsView->setVisible(!empty);
    if (!empty) {
        // As tall as its rows: the pane scrolls, the table does not.
        const int rows = int(m_versions.size());
        // Header, rows and the frame above and below: a header of 24, three rows of 18 and a frame
        // of 1 give 24 + 54 + 2 = 80. Row 0 stands for all rows, as each is a single unwrapped
        // line, and it exists only when the list is not empty.
        m_versionsView->setFixedHeight(m_versionsView->horizontalHeader()->sizeHint().height() +
                                       rows * rowHeight(0) + 2 * m_versionsView->frameWidth());
    }
    updateButtons();
}

// Takes the taller of the row's two cells, so neither text is cut off.
int HistoryViewController::rowHeight(int row) const {
    int height = 0;
    for (const int column : {timeColumn, reasonColumn})
        height = std::max(
            height, m_versionsView->sizeHintForIndex(m_versionsView->model()->index(row, column)).height());
    return height;
}

// Goes by the table's current row, which is -1 when there is none. The range check also covers a
// row number that `m_versions` does not have.
std::optional<HistoryVersion> HistoryViewController::selectedVersion() const {
    if (!m_versionsView)
        return std::nullopt;
    const int row = m_versionsView->currentRow();
    if (row < 0 || row >= std::ssize(m_versions))
        return std::nullopt;
    return m_versions.at(std::size_t(row));
}

// Needs the buttons to exist, so it must not run before `viewDidLoad`. Compare stays available
// while a restore runs, and Undo needs no selected row.
void HistoryViewController::updateButtons() {
    const bool chosen = selectedVersion().has_value();
    m_restoreButton->setEnabled(!m_busy && chosen);
    m_compareButton->setEnabled(chosen);
    m_undoButton->setEnabled(!m_busy && m_canUndo);
}

// Widgets that are not made yet, or already deleted, are left out, so the chain is empty before
// the view has loaded.
QList<QWidget*> HistoryViewController::focusChain() const {
    QList<QWidget*> chain;
    for (QWidget* widget :
         {static_cast<QWidget*>(m_versionsView.data()), static_cast<QWidget*>(m_restoreButton.data()),
          static_cast<QWidget*>(m_undoButton.data()), static_cast<QWidget*>(m_compareButton.data())})
        if (widget)
            chain.append(widget);
    return chain;
}

// Public, so it can be called without the button; a disabled button alone would not stop a second
// request during a restore.
void HistoryViewController::restore() {
    if (const auto version = selectedVersion(); version && m_application && m_delegate && !m_busy)
        m_delegate->didRequestRestore(*m_application, *version);
}

// Passes no version: which one to put back is left to the delegate, whatever row is selected.
void HistoryViewController::undo() {
    if (m_application && m_delegate && !m_busy && m_canUndo)
        m_delegate->didRequestUndo(*m_application);
}

void HistoryViewController::compare() {
    if (const auto version = selectedVersion(); version && m_application && m_delegate)
        m_delegate->didRequestCompare(*m_application, *version);
}

} // namespace quillory
