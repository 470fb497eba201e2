/*
 * Shows one computer as a card: icon, name, subtitle, badges for a synced copy and a backup, and a
 * button whose menu restores from either. Accessors make the subviews on first use, and
 * viewDidLoad() arranges them. configure() fills them from a model, rebuilds the menu and asks the
 * icon controller for the computer's picture, which m_machineName ties to the computer shown.
 * Choosing a menu entry emits restoreRequested with the machine and the copy; prepareForReuse()
 * clears that name, so that a picture still on its way is not shown.
 */
#include "gui/features/detail/ComputerDetailItem.h"

#include "core/controllers/IconController.h"
#include "gui/features/detail/ComputerDetailItemModel.h"
#include "gui/features/detail/ElidingLabel.h"
#include "gui/features/detail/GeneralActionsViewController.h"
#include "gui/views/common/HStack.h"
#include "gui/views/common/ImageView.h"
#include "gui/views/common/VStack.h"
#include "gui/views/style/NamedColor.h"
#include "gui/views/style/NamedImage.h"
#include "gui/views/style/SystemFont.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillory {

ComputerDetailItem::ComputerDetailItem(QWidget* parent) : CollectionViewItem(parent) {}

ComputerDetailItem::~ComputerDetailItem() = default;

QWidget* ComputerDetailItem::makeView() {
    return new QWidget;
}

// Made on first call and the same view from then on, so callers need not care who asks first. It
// has no parent until viewDidLoad() puts it into the card.
ImageView* ComputerDetailItem::iconView() {
    if (!m_iconView) {
        m_iconView = new ImageView;
        m_iconView->setFixedSize(iconSide, iconSide);
    }
    return m_iconView;
}

ElidingLabel* ComputerDetailItem::titleLabel() {
    if (!m_titleLabel) {
        m_titleLabel = new ElidingLabel;
        m_titleLabel->setFont(SystemFont::regular(15));
        m_titleLabel->setAlignment(Qt::AlignCenter);
    }
    return m_titleLabel;
}

ElidingLabel* ComputerDetailItem::subtitleLabel() {
    if (!m_subtitleLabel) {
        m_subtitleLabel = new ElidingLabel;
        m_subtitleLabel->setFont(SystemFont::bold(13));
        m_subtitleLabel->setAlignment(Qt::AlignCenter);
    }
    return m_subtitleLabel;
}

ImageView* ComputerDetailItem::makeBadge(const QString& imageName, const QString& colorName) {
    auto* badge = new ImageView;
    // Drawn for a pixel ratio of at least 2: a screen at 1.0 still gets the image for 2.0, one at
    // 3.0 the image for 3.0.
    badge->setImage(
        NamedImage::image(imageName, QSize(badgeSide, badgeSide), std::max(2.0, devicePixelRatioF())));
    badge->setTemplate(true);
    badge->setTintColor(NamedColor::color(colorName));
    badge->setFixedSize(badgeSide, badgeSide);
    return badge;
}

ImageView* ComputerDetailItem::backupIconView() {
    if (!m_backupIconView)
        m_backupIconView = makeBadge(u"Backup"_s, u"Blue"_s);
    return m_backupIconView;
}

ImageView* ComputerDetailItem::syncIconView() {
    if (!m_syncIconView)
        m_syncIconView = makeBadge(u"Synced"_s, u"Green"_s);
    return m_syncIconView;
}

void ComputerDetailItem::viewDidLoad() {
    CollectionViewItem::viewDidLoad();
    auto* badges = new HStack;
    badges->setDistribution(StackView::Distribution::FillProportionally);
    badges->setSpacing(0);
    badges->addArrangedSubview(syncIconView());
    badges->addArrangedSubview(backupIconView());
    badges->addArrangedSubview(restoreButton());

    auto* card = new VStack;
    card->setDistribution(StackView::Distribution::FillProportionally);
    card->setAlignment(Qt::AlignHCenter);
    card->setSpacing(0);
    card->addArrangedSubview(iconView());
    card->addArrangedSubview(titleLabel());
    card->addArrangedSubview(subtitleLabel());
    card->addArrangedSubview(badges);
    card->setCustomSpacing(8, subtitleLabel());

    auto* pinned = new QVBoxLayout(view());
    pinned->setContentsMargins(0, 0, 0, 0);
    pinned->setSpacing(0);
    // Aligned to the top, the card keeps its own height and spare room in a taller view stays
    // below it.
    pinned->addWidget(card, 0, Qt::AlignTop);
    layoutConstraints().append(pinned);
}

void ComputerDetailItem::configure(const ComputerDetailItemModel& model, IconController& iconController) {
    // Comes before the setHidden() calls below: showing a badge that has no parent yet would open
    // it as a window of its own.
    loadViewIfNeeded();
    titleLabel()->setFullText(model.title());
    subtitleLabel()->setFullText(model.subtitle());
    backupIconView()->setHidden(!model.backupDate().has_value());
    syncIconView()->setHidden(!model.synced());

    rebuildRestoreMenu(model);

    setAccessibleName(accessibleName(model));
    setAccessibleDescription(accessibleDescription(model));
    setToolTip(toolTipText(model));

    // A computer that published no picture of itself shows the generic one, never an empty square.
    static const QImage genericComputer(u":/icons/GenericComputer.png"_s);
    // The placeholder is set only when the computer changes, so configuring the item again for the
    // same one keeps its picture on screen while a new one loads.
    if (m_machineName != model.machine().name()) {
        m_machineName = model.machine().name();
        iconView()->setImage(genericComputer);
    }
    iconController.loadComputerIcon(model.destination().toLocalFile(), m_machineName,
                                    [card = QPointer(this), name = m_machineName](const QImage& image) {
                                        // The answer may come after the item is gone or shows
                                        // another computer. If A's picture arrives once the item
                                        // is configured for B, m_machineName is B and the picture
                                        // is dropped.
                                        if (card && card->m_machineName == name)
                                            card->iconView()->setImage(image.isNull() ? genericComputer
                                                                                      : image);
                                    });
}

QString ComputerDetailItem::toolTipText(const ComputerDetailItemModel& model) {
    QStringList lines{model.title() + u": "_s + model.subtitle()};
    if (model.backupDate())
        lines.append(u"Last backup: "_s + GeneralActionsViewController::formattedDate(*model.backupDate()));
    lines.append(model.synced() ? u"Syncs this application"_s : u"Does not sync this application"_s);
    return lines.join(u'\n');
}

QString ComputerDetailItem::accessibleName(const ComputerDetailItemModel& model) {
    return model.title();
}

// A copy that does not exist is left out rather than denied: with a backup but no sync the text is
// the subtitle followed by ", backup".
QString ComputerDetailItem::accessibleDescription(const ComputerDetailItemModel& model) {
    QStringList description{model.subtitle()};
    if (model.backupDate())
        description.append(u"backup"_s);
    if (model.synced())
        description.append(u"synced"_s);
    return description.join(u", "_s);
}

QString ComputerDetailItem::restoreActionText(const QString& computer, RestoreSource::Copy copy) {
    return u"Restore from "_s + computer +
           (copy == RestoreSource::Copy::synced ? u"'s synced copy…"_s : u"'s backup…"_s);
}

QPushButton* ComputerDetailItem::restoreButton() {
    if (!m_restoreButton) {
        m_restoreButton = new QPushButton(restoreTitle);
        m_restoreButton->setFocusPolicy(Qt::StrongFocus);
        m_restoreButton->setAutoDefault(false);
        // Hidden explicitly, so that showing the card does not show the button with it;
        // rebuildRestoreMenu() decides when it appears.
        m_restoreButton->hide();
    }
    return m_restoreButton;
}

QMenu* ComputerDetailItem::restoreMenu() {
    if (!m_restoreMenu) {
        m_restoreMenu = new QMenu(this);
        // Opened from its button or by the Menu key the menu would show with nothing highlighted, and a
        // screen reader would hear nothing of it until an arrow key; it starts on its first item once it
        // shows.
        connect(m_restoreMenu, &QMenu::aboutToShow, this, [menu = QPointer(m_restoreMenu)] {
            // aboutToShow comes before the menu is visible, so the work waits for the next turn of
            // the event loop. By then the menu may have closed, or an entry may already be
            // highlighted, which is left alone.
            QTimer::singleShot(0, menu, [menu] {
                if (!menu || !menu->isVisible() || menu->activeAction())
                    return;
                // Disabled entries are passed over: with no synced copy but a backup, the second
                // entry is highlighted.
                for (QAction* action : menu->actions()) {
                    if (action->isEnabled() && !action->isSeparator()) {
                        menu->setActiveAction(action);
                        return;
                    }
                }
            });
        });
        // Closing it gives the focus back without a word of it to a screen reader; it is told again.
        connect(m_restoreMenu, &QMenu::aboutToHide, this, [] {
            // The focus is back in its widget only after the menu has closed, so it is looked up a
            // turn later.
            QTimer::singleShot(0, [] {
                if (QWidget* focused = QApplication::focusWidget(); focused && QAccessible::isActive()) {
                    QAccessibleEvent focus(focused, QAccessible::Focus);
                    QAccessible::updateAccessibility(&focus);
                }
            });
        });
    }
    return m_restoreMenu;
}

void ComputerDetailItem::rebuildRestoreMenu(const ComputerDetailItemModel& model) {
    // Kept in the item because the model is only borrowed for this call, while the menu entries
    // are triggered later and read the machine from here.
    m_machine = model.machine();
    QMenu* menu = restoreMenu();
    menu->clear();
    if (model.offersRestore()) {
        const QString& computer = model.title();
        const auto add = [&](RestoreSource::Copy copy, bool present) {
            QAction* action = menu->addAction(restoreActionText(computer, copy));
            action->setEnabled(present);
            connect(action, &QAction::triggered, this, [this, copy] {
                if (m_machine)
                    Q_EMIT restoreRequested(*m_machine, copy);
            });
        };
        // Both entries are listed whenever a restore is offered, and the one whose copy is missing
        // is disabled. When none is offered the menu stays empty, which contextMenuEvent() relies
        // on.
        add(RestoreSource::Copy::synced, model.synced());
        add(RestoreSource::Copy::backup, model.backupDate().has_value());
    }
    QPushButton* button = restoreButton();
    button->setVisible(model.offersRestore());
    // Without an offer the button lets go of the menu, which the item keeps for the next
    // configure().
    button->setMenu(model.offersRestore() ? menu : nullptr);
    button->setAccessibleName(u"Restore from "_s + model.title() + u"…"_s);
}

void ComputerDetailItem::contextMenuEvent(QContextMenuEvent* event) {
    // An ignored event goes on to the parent widget, which may have a menu of its own. Past this
    // check m_restoreButton is set, since rebuildRestoreMenu(), which adds the entries, also makes
    // the button.
    if (!m_restoreMenu || m_restoreMenu->isEmpty()) {
        event->ignore();
        return;
    }
    // From the keyboard the menu opens under the button, as the button's own would.
    const QPoint position = event->reason() == QContextMenuEvent::Keyboard && m_restoreButton->isVisible()
                                ? m_restoreButton->mapToGlobal(QPoint(0, m_restoreButton->height()))
                                : event->globalPos();
    // popup() returns at once, so no nested event loop runs in which the item could be
    // reconfigured or deleted under this handler.
    m_restoreMenu->popup(position);
    event->accept();
}

void ComputerDetailItem::prepareForReuse() {
    CollectionViewItem::prepareForReuse();
    // With the name empty, a picture still loading for the former computer no longer matches and
    // is dropped, and the next named computer starts from the placeholder, even if it is the same
    // one. Texts, badges and menu keep their old contents until configure() replaces them.
    m_machineName.clear();
    iconView()->setImage({});
}

} // namespace quillory
