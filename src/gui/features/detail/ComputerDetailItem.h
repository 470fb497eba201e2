#pragma once

#include "core/controllers/RestoreSource.h"
#include "core/models/Machine.h"
#include "gui/views/collection/CollectionViewItem.h"
#include "gui/views/collection/CollectionViewItemComponent.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <optional>

class QMenu;
class QPushButton;

namespace quillory {

class ComputerDetailItemModel;
class ElidingLabel;
class HStack;
class IconController;
class ImageView;
class VStack;

// A card of the computers row: the computer's icon, its name, its state, and two badges: "Synced" when it has
// the shown application synced, "Backup" when it has a backup of it. The icon arrives after the card shows.
// Another computer's card with a synced copy or a backup has a "Restore…" button beside the badges, whose
// menu (also the card's context menu) restores from either.
class ComputerDetailItem final : public CollectionViewItem, public CollectionViewItemComponent {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ComputerDetailItem)

public:
    static constexpr int iconSide = 128;
    static constexpr int badgeSide = 32;

    explicit ComputerDetailItem(QWidget* parent = nullptr);
    ~ComputerDetailItem() override;

    // Texts and badges at once; the icon is asked for off the main thread and set when it arrives, unless the
    // card shows another computer by then.
    void configure(const ComputerDetailItemModel& model, IconController& iconController);
    // What assistive technology hears of a card: the computer's name, then its state and badges ("Active,
    // backup, synced").
    static QString accessibleName(const ComputerDetailItemModel& model);
    static QString accessibleDescription(const ComputerDetailItemModel& model);
    // The name and state, the last backup and whether the computer syncs the application.
    static QString toolTipText(const ComputerDetailItemModel& model);

    ImageView* iconView();
    ElidingLabel* titleLabel();
    ElidingLabel* subtitleLabel();
    ImageView* backupIconView();
    ImageView* syncIconView();

    void prepareForReuse() override;
    bool holdsControls() const override { return true; }

    static inline const QString restoreTitle = QStringLiteral("Restore…");
    // "Restore from Laptop's synced copy…", "Restore from Laptop's backup…".
    static QString restoreActionText(const QString& computer, RestoreSource::Copy copy);
    // Hidden on cards that offer nothing to restore.
    QPushButton* restoreButton();
    // What the button and the context menu offer; empty on cards that offer nothing.
    QMenu* restoreMenu();
    // The computer shown; none before the first configure.
    const std::optional<Machine>& machine() const { return m_machine; }

Q_SIGNALS:
    // The user chose one of the card's copies; nothing is restored before the pane confirms.
    void restoreRequested(const quillory::Machine& machine, quillory::RestoreSource::Copy copy);

protected:
    QWidget* makeView() override;
    // The restore menu, where the card offers one: by the mouse, or by the menu key on its button.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void viewDidLoad() override;

private:
    ImageView* makeBadge(const QString& imageName, const QString& colorName);
    void rebuildRestoreMenu(const ComputerDetailItemModel& model);

    ImageView* m_iconView = nullptr;
    ElidingLabel* m_titleLabel = nullptr;
    ElidingLabel* m_subtitleLabel = nullptr;
    ImageView* m_backupIconView = nullptr;
    ImageView* m_syncIconView = nullptr;
    // The folder name of the computer shown, which the icon on its way must belong to.
    QString m_machineName;
    std::optional<Machine> m_machine;
    std::optional<QDateTime> m_backupDate;
    bool m_synced = false;
    QPushButton* m_restoreButton = nullptr;
    QPointer<QMenu> m_restoreMenu;
};

} // namespace quillory
