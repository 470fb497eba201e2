#pragma once

#include "gui/views/collection/CollectionViewItem.h"
#include "gui/views/collection/CollectionViewItemComponent.h"

#include <QString>

namespace quillory {

class ComputerDetailItemModel;
class ElidingLabel;
class HStack;
class IconController;
class ImageView;
class VStack;

// A card of the computers row: the computer's icon, its name, its state, and two badges: "Synced" when it has
// the shown application synced, "Backup" when it has a backup of it. The icon arrives after the card shows.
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

protected:
    QWidget* makeView() override;
    void viewDidLoad() override;

private:
    ImageView* makeBadge(const QString& imageName, const QString& colorName);

    ImageView* m_iconView = nullptr;
    ElidingLabel* m_titleLabel = nullptr;
    ElidingLabel* m_subtitleLabel = nullptr;
    ImageView* m_backupIconView = nullptr;
    ImageView* m_syncIconView = nullptr;
    // The folder name of the computer shown, which the icon on its way must belong to.
    QString m_machineName;
};

} // namespace quillory
