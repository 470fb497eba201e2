#pragma once

#include "gui/views/collection/CollectionViewItem.h"
#include "gui/views/collection/CollectionViewItemComponent.h"

#include <QString>
#include <QUrl>

namespace quillory {

class ApplicationDetailItemModel;
class ElidingLabel;
class IconController;
class ImageView;

// One application of the multiple-selection grid: its icon and its name, cut in the middle over two lines.
class ApplicationDetailItem final : public CollectionViewItem, public CollectionViewItemComponent {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApplicationDetailItem)

public:
    static constexpr int iconSide = 72;

    explicit ApplicationDetailItem(QWidget* parent = nullptr);
    ~ApplicationDetailItem() override;

    void configure(const ApplicationDetailItemModel& model, IconController& iconController);
    // What assistive technology hears of an item: the application's name.
    static QString accessibleName(const ApplicationDetailItemModel& model);

    ImageView* iconView();
    ElidingLabel* titleLabel();

    void prepareForReuse() override;

protected:
    void viewDidLoad() override;

private:
    ImageView* m_iconView = nullptr;
    ElidingLabel* m_titleLabel = nullptr;
    // The bundle whose icon the item waits for.
    QUrl m_url;
};

} // namespace quillory
