#pragma once

#include "core/models/DictionaryDifference.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTableWidget>
#include <vector>

namespace quillory {

// A plain dialog with a key-level difference as a table: one row per key (nested keys as "Group/Key"), what
// happens to it, its value now and its value after. With a confirming button it asks before an action and is
// accepted by that button; without one it only shows, with Close.
class DifferenceDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DifferenceDialog)

public:
    // Values longer than this are cut; the cell's tool tip holds more.
    static constexpr qsizetype valueLength = 80;
    static inline const QStringList columnTitles{QStringLiteral("Key"), QStringLiteral("Change"),
                                                 QStringLiteral("Now"), QStringLiteral("After")};

    // `confirmTitle` empty: nothing to confirm.
    DifferenceDialog(const QString& title, const QString& message,
                     const std::vector<DictionaryDifference::Change>& changes, const QString& confirmTitle,
                     QWidget* parent = nullptr);
    ~DifferenceDialog() override;

    // "After" unless told otherwise.
    void setAfterColumnTitle(const QString& title);

    QLabel* messageLabel() const { return m_messageLabel; }
    QTableWidget* table() const { return m_table; }
    // Null when the dialog only shows.
    QPushButton* confirmButton() const { return m_confirmButton; }

    // Text from another computer in one line: characters that would break or hide it shown as escapes.
    static QString oneLine(const QString& text, qsizetype length);
    // "No key differs.", "1 key differs: …", "3 keys differ: 1 added, 1 removed, 1 changed."
    static QString summary(const std::vector<DictionaryDifference::Change>& changes);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QPushButton> m_focusedButton;
    QPointer<QLabel> m_messageLabel;
    QPointer<QTableWidget> m_table;
    QPointer<QPushButton> m_confirmButton;
};

} // namespace quillory
