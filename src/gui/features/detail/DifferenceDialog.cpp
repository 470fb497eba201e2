/*
 * Turns a list of key changes into a table dialog that either asks for confirmation or only shows.
 * The constructor does all the building: it fills one row per change, passing keys and values
 * through the escaping and cutting helper, then adds the buttons and remembers which one should
 * hold the focus. That button receives the focus in the show handler, because a focus set while
 * building would not decide where the dialog starts. The one-line and summary helpers are static
 * and use no dialog state, so they work without a dialog.
 */
#include "gui/features/detail/DifferenceDialog.h"

#include "core/platform/UnsafeCharacters.h"
#include "gui/views/common/KeyboardFocusRing.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

constexpr int dialogMinimumWidth = 640;
constexpr int minimumTableHeight = 160;
// Longer than a cell shows, short enough for a tool tip.
constexpr qsizetype toolTipLength = 600;

// The flags leave out editing, so a cell can be selected but not changed. The tool tip is set only
// where it differs from the cell, so text that fits whole gets none.
QTableWidgetItem* cell(const QString& text, const QString& toolTip = {}) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (!toolTip.isEmpty() && toolTip != text)
        item->setToolTip(toolTip);
    return item;
}

} // namespace

DifferenceDialog::DifferenceDialog(const QString& title, const QString& message,
                                   const std::vector<DictionaryDifference::Change>& changes,
                                   const QString& confirmTitle, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    setMinimumWidth(dialogMinimumWidth);

    m_messageLabel = new QLabel(message);
    // Names from other computers are never markup.
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setWordWrap(true);

    // The row count is fixed here because setItem does not add rows. The column count follows the
    // titles, whose order must match the column numbers 0 to 3 used in the loop.
    m_table = new QTableWidget(int(changes.size()), int(columnTitles.size()));
    m_table->setAccessibleName(u"Differences"_s);
    KeyboardFocusRing::install(m_table);
    m_table->setHorizontalHeaderLabels(columnTitles);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setMinimumHeight(minimumTableHeight);
    m_table->horizontalHeader()->setStretchLastSection(true);
    int row = 0;
    for (const DictionaryDifference::Change& change : changes) {
        const QString key = change.path.join(u'/');
        // The same key is cut at two lengths: 80 plain characters give equal strings and no tool
        // tip, while 81 give a cut cell and a tool tip with the whole key.
        m_table->setItem(row, 0, cell(oneLine(key, valueLength), oneLine(key, toolTipLength)));
        m_table->setItem(row, 1, cell(DictionaryDifference::kindName(change.kind)));
        // A side without a value becomes an empty cell.
        const auto valueCell = [](const std::optional<PlistValue>& value) {
            if (!value)
                return cell(QString());
            const QString text = DictionaryDifference::valueText(*value);
            return cell(oneLine(text, valueLength), oneLine(text, toolTipLength));
        };
        m_table->setItem(row, 2, valueCell(change.before));
        m_table->setItem(row, 3, valueCell(change.after));
        ++row;
    }
    // Widths are measured from the cells, so this has to follow the loop.
    m_table->resizeColumnsToContents();
    // Nothing looks chosen before the keyboard moves in the table.
    m_table->setCurrentItem(nullptr);
    m_table->setVisible(!changes.empty());

    auto* buttons = new QDialogButtonBox;
    if (confirmTitle.isEmpty()) {
        QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
        close->setDefault(true);
        m_focusedButton = close;
    } else {
        m_confirmButton = buttons->addButton(confirmTitle, QDialogButtonBox::AcceptRole);
        // Never the default, not even while it has the focus.
        m_confirmButton->setAutoDefault(false);
        QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
        // Nothing changes by a stray Return or Space.
        cancel->setDefault(true);
        m_focusedButton = cancel;
    }
    // The style's icons drew dark on a dark window; the words say it all.
    for (QAbstractButton* button : buttons->buttons())
        button->setIcon(QIcon());
    // Cancel and Close both have the reject role, so only the confirming button can end in accept.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The layout makes the dialog the parent of the label, table and buttons, which are created
    // without one, so they are deleted with it. The stretch of 1 gives spare height to the table.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_messageLabel);
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);
}

DifferenceDialog::~DifferenceDialog() = default;

void DifferenceDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog gives the focus to its first control when it shows; this one starts on its safe button.
    if (m_focusedButton)
        m_focusedButton->setFocus(Qt::ActiveWindowFocusReason);
}

void DifferenceDialog::setAfterColumnTitle(const QString& title) {
    // The table owns the new header item and deletes the one it replaces.
    m_table->setHorizontalHeaderItem(int(columnTitles.size()) - 1, new QTableWidgetItem(title));
}

QString DifferenceDialog::oneLine(const QString& text, qsizetype length) {
    QString shown;
    // Going by code points keeps a surrogate pair from being cut in half.
    for (const char32_t codePoint : text.toUcs4()) {
        // The limit is tested before each addition, so an escape is never split and the result can
        // run over: at 79 characters a five-character escape makes 84, and the ellipsis follows if
        // more text remains.
        if (shown.size() >= length) {
            shown += u'…';
            break;
        }
        // A line break or a control character would hide what follows it in a one-line cell.
        if (UnsafeCharacters::contains(codePoint))
            shown += u"\\u{"_s + QString::number(quint32(codePoint), 16) + u'}';
        else
            shown += QString::fromUcs4(&codePoint, 1);
    }
    return shown;
}

QString DifferenceDialog::summary(const std::vector<DictionaryDifference::Change>& changes) {
    if (changes.empty())
        return u"No key differs."_s;
    int added = 0;
    int removed = 0;
    int changed = 0;
    for (const DictionaryDifference::Change& change : changes) {
        switch (change.kind) {
        case DictionaryDifference::Kind::added:
            ++added;
            break;
        case DictionaryDifference::Kind::removed:
            ++removed;
            break;
        case DictionaryDifference::Kind::changed:
            ++changed;
            break;
        }
    }
    // Kinds with a count of zero are left out: two added and one changed give "3 keys differ: 2
    // added, 1 changed."
    QStringList parts;
    if (added)
        parts.append(QString::number(added) + u" added"_s);
    if (removed)
        parts.append(QString::number(removed) + u" removed"_s);
    if (changed)
        parts.append(QString::number(changed) + u" changed"_s);
    return QString::number(changes.size()) +
           (changes.size() == 1 ? u" key differs: "_s : u" keys differ: "_s) + parts.join(u", "_s) + u'.';
}

} // namespace quillory
