/*
 * Shows one application as an icon beside its name, in an item that can be configured again for
 * another application. The subviews are created on first use and laid out when the view loads.
 * configure() sets the text at once and requests the icon, whose callback compares m_url with the
 * URL it was requested for.
 */
#include "gui/features/detail/ApplicationDetailItem.h"

#include "core/controllers/IconController.h"
#include "gui/features/detail/ApplicationDetailItemModel.h"
#include "gui/features/detail/ElidingLabel.h"
#include "gui/views/common/HStack.h"
#include "gui/views/common/ImageView.h"
#include "gui/views/style/SystemFont.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quillory {

ApplicationDetailItem::ApplicationDetailItem(QWidget* parent) : CollectionViewItem(parent) {}

ApplicationDetailItem::~ApplicationDetailItem() = default;

ImageView* ApplicationDetailItem::iconView() {
    if (!m_iconView) {
        m_iconView = new ImageView;
        m_iconView->setFixedSize(iconSide, iconSide);
    }
    return m_iconView;
}

ElidingLabel* ApplicationDetailItem::titleLabel() {
    if (!m_titleLabel) {
        m_titleLabel = new ElidingLabel(Qt::ElideMiddle, 2);
        m_titleLabel->setFont(SystemFont::bold(13));
        m_titleLabel->setAlignment(Qt::AlignCenter);
        // An ignored horizontal policy lets the layout make the label narrower than its text, so a
        // long name is elided instead of widening the item.
        m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    return m_titleLabel;
}

void ApplicationDetailItem::viewDidLoad() {
    CollectionViewItem::viewDidLoad();
    auto* stack = new HStack;
    stack->setDistribution(StackView::Distribution::GravityAreas);
    stack->setAlignment(Qt::AlignVCenter);
    stack->addArrangedSubview(iconView());
    stack->addArrangedSubview(titleLabel());
    // The name takes what the icon leaves of the item's width.
    stack->boxLayout()->setStretchFactor(titleLabel(), 1);

    auto* pinned = new QVBoxLayout(view());
    pinned->setContentsMargins(0, 0, 0, 0);
    pinned->addWidget(stack);
    layoutConstraints().append(pinned);
}

void ApplicationDetailItem::configure(const ApplicationDetailItemModel& model,
                                      IconController& iconController) {
    loadViewIfNeeded();
    titleLabel()->setFullText(model.title());
    setAccessibleName(accessibleName(model));
    const QUrl url = model.application().url();
    // Configuring the same application again keeps the present icon until the new one arrives; a
    // different one starts blank rather than under the previous icon.
    if (m_url != url) {
        m_url = url;
        iconView()->setImage({});
    }
    iconController.loadIcon(url, model.application().propertyList().bundleIdentifier(),
                            [item = QPointer(this), url](const QImage& image) {
                                // The item may have been deleted or given another application
                                // meanwhile; in either case the image is discarded.
                                if (item && item->m_url == url)
                                    item->iconView()->setImage(image);
                            });
}

QString ApplicationDetailItem::accessibleName(const ApplicationDetailItemModel& model) {
    return model.title();
}

void ApplicationDetailItem::prepareForReuse() {
    CollectionViewItem::prepareForReuse();
    // Clearing the URL also makes an icon still on its way for the old application fail the check
    // in configure().
    m_url.clear();
    iconView()->setImage({});
}

} // namespace quillory
