#include "gui/features/list/ApplicationListItem.h"

#include "core/controllers/IconController.h"
#include "gui/features/list/ApplicationListItemModel.h"
#include "gui/views/common/HStack.h"
#include "gui/views/common/ImageView.h"
#include "gui/views/common/OpaqueView.h"
#include "gui/views/common/SpacerView.h"
#include "gui/views/common/TextField.h"
#include "gui/views/common/VStack.h"
#include "gui/views/style/SystemColor.h"
#include "gui/views/style/SystemFont.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

constexpr qreal subtitleAlpha = 0.4;
constexpr qreal selectionAlpha = 0.3;

qreal luminance(const QColor& color) {
    const auto channel = [](qreal value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
qreal contrast(const QColor& a, const QColor& b) {
    const qreal lighter = std::max(luminance(a), luminance(b));
    const qreal darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

} // namespace

ApplicationListItem::ApplicationListItem(QWidget* parent) : CollectionViewItem(parent) {}

QString ApplicationListItem::accessibleName(const ApplicationListItemModel& model) {
    return model.title();
}

QString ApplicationListItem::accessibleDescription(const ApplicationListItemModel& model) {
    return model.subtitle();
}

ApplicationListItem::~ApplicationListItem() = default;

QWidget* ApplicationListItem::makeView() {
    auto* view = new OpaqueView;
    // The row shows the collection view's background, as the list sets it.
    view->setAutoFillBackground(false);
    return view;
}

OpaqueView* ApplicationListItem::iconView() {
    if (!m_iconView) {
        m_iconView = new OpaqueView;
        // Its transparent corners show the row, selected or not.
        m_iconView->setAutoFillBackground(false);
        m_iconView->setFixedSize(iconSide, iconSide);
        m_iconView->installEventFilter(this);
    }
    return m_iconView;
}

TextField* ApplicationListItem::makeLabel(int points) {
    auto* label = new TextField;
    label->setReadOnly(true);
    label->setFrame(false);
    label->setFocusPolicy(Qt::NoFocus);
    label->setContextMenuPolicy(Qt::NoContextMenu);
    // No background of its own: the row's selection colour shows through.
    label->setAttribute(Qt::WA_OpaquePaintEvent, false);
    label->setAutoFillBackground(false);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    label->setPalette(palette);
    label->setFont(SystemFont::regular(points));
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // As high as a line of text, like a label, not as a line edit with room for a frame.
    label->setFixedHeight(label->fontMetrics().height());
    label->installEventFilter(this);
    return label;
}

TextField* ApplicationListItem::titleLabel() {
    if (!m_titleLabel)
        m_titleLabel = makeLabel(13);
    return m_titleLabel;
}

TextField* ApplicationListItem::subtitleLabel() {
    if (!m_subtitleLabel)
        m_subtitleLabel = makeLabel(11);
    return m_subtitleLabel;
}

ImageView* ApplicationListItem::syncView() {
    if (!m_syncView) {
        m_syncView = new ImageView;
        // Drawn from the artwork at the screen's pixel ratio: a 32-pixel copy would blur at twice the size.
        m_syncView->setImageName(u"Synced"_s);
        m_syncView->setTemplate(true);
        m_syncView->setTintColor(SystemColor::accent());
        m_syncView->setFixedSize(badgeSide, badgeSide);
    }
    return m_syncView;
}

HStack* ApplicationListItem::stackView() {
    if (!m_stackView)
        m_stackView = new HStack;
    return m_stackView;
}

void ApplicationListItem::viewDidLoad() {
    CollectionViewItem::viewDidLoad();
    QWidget* content = view();
    iconView()->setParent(content);
    titleLabel()->setParent(content);
    subtitleLabel()->setParent(content);
    syncView()->setParent(content);

    auto* textStack = new VStack;
    // The labels span the stack and draw their text from the leading edge: leading alignment, with room
    // for the text to grow before it is truncated.
    textStack->setAlignment({});
    textStack->setDistribution(StackView::Distribution::EqualCentering);
    textStack->setSpacing(0);
    textStack->addArrangedSubview(new SpacerView(QSize(10, 10)));
    textStack->addArrangedSubview(titleLabel());
    textStack->addArrangedSubview(subtitleLabel());
    textStack->addArrangedSubview(new SpacerView(QSize(10, 10)));
    // The same room above the name as below the version, so the two lines centre on the icon.
    textStack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    HStack* row = stackView();
    row->setParent(content);
    row->setDistribution(StackView::Distribution::FillProportionally);
    row->setAlignment(Qt::AlignVCenter);
    row->setSpacing(10);
    row->setEdgeInsets(8);
    row->addArrangedSubview(iconView());
    row->addArrangedSubview(textStack);
    row->addArrangedSubview(syncView());
    row->setBackgroundRole(QPalette::Window);
    row->setAutoFillBackground(true);
    row->show();
    content->installEventFilter(this);
    setSelected(isSelected());
    placeStack();
}

void ApplicationListItem::configure(const ApplicationListItemModel& model, IconController& iconController) {
    loadViewIfNeeded();
    m_title = model.title();
    m_subtitle = model.subtitle();
    showElided(titleLabel(), m_title);
    showElided(subtitleLabel(), m_subtitle);
    Q_UNUSED(iconController);
    syncView()->setHidden(!model.synced());
}

void ApplicationListItem::setIcon(const QImage& icon) {
    m_icon = icon;
    iconView()->update();
}

void ApplicationListItem::prepareForReuse() {
    CollectionViewItem::prepareForReuse();
    // Until the new row's icon arrives, rather none than the previous row's.
    setIcon({});
}

void ApplicationListItem::setSelected(bool selected) {
    CollectionViewItem::setSelected(selected);
    const QPalette palette = QWidget::palette();
    QPalette rowPalette = stackView()->palette();
    rowPalette.setColor(QPalette::Window,
                        selected ? SystemColor::withAlpha(SystemColor::accent(palette), selectionAlpha)
                                 : QColor(Qt::transparent));
    stackView()->setPalette(rowPalette);
    syncView()->setTintColor(SystemColor::accent(palette));
    const QColor text =
        selected ? selectedTextColor(palette) : palette.color(QPalette::Active, QPalette::Text);
    applyTextColor(titleLabel(), text, 1.0);
    applyTextColor(subtitleLabel(), text, subtitleAlpha);
}

QColor ApplicationListItem::selectedTextColor(const QPalette& palette) const {
    // Text on the tinted row: the highlighted-text colour is made for a full highlight and turns unreadable
    // on a light tint, so the text colour serves whenever it stands out more.
    const QColor tint = SystemColor::accent(palette);
    const QColor base = palette.color(backgroundRole());
    const QColor row = QColor::fromRgbF(tint.redF() * selectionAlpha + base.redF() * (1 - selectionAlpha),
                                        tint.greenF() * selectionAlpha + base.greenF() * (1 - selectionAlpha),
                                        tint.blueF() * selectionAlpha + base.blueF() * (1 - selectionAlpha));
    const QColor highlighted = SystemColor::selectedText(palette);
    const QColor plain = palette.color(QPalette::Active, QPalette::Text);
    return contrast(highlighted, row) >= contrast(plain, row) ? highlighted : plain;
}

void ApplicationListItem::applyTextColor(TextField* label, const QColor& color, qreal alpha) {
    QPalette palette = label->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, SystemColor::withAlpha(color, color.alphaF() * alpha));
    label->setPalette(palette);
}

void ApplicationListItem::showElided(TextField* label, const QString& text) {
    // The text area of a frameless line edit: its width less the 2-point margins Qt keeps on each side.
    const int available = std::max(0, label->contentsRect().width() - 4 - label->textMargins().left() -
                                          label->textMargins().right());
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, available);
    if (label->text() != shown)
        label->setText(shown);
    label->setCursorPosition(0);
    updateToolTip();
}

void ApplicationListItem::updateToolTip() {
    // The whole of whatever the row cuts short.
    const bool titleCut = m_titleLabel && m_titleLabel->text() != m_title;
    const bool subtitleCut = m_subtitleLabel && m_subtitleLabel->text() != m_subtitle;
    QString tip;
    if (titleCut || subtitleCut)
        tip = subtitleCut ? m_title + u'\n' + m_subtitle : m_title;
    if (toolTip() != tip)
        setToolTip(tip);
}

void ApplicationListItem::placeStack() {
    // Centred vertically at its natural height and as wide as the row; what is taller than the row is
    // clipped.
    QWidget* content = view();
    const int height = stackView()->sizeHint().height();
    stackView()->setGeometry(0, (content->height() - height) / 2, content->width(), height);
}

void ApplicationListItem::changeEvent(QEvent* event) {
    CollectionViewItem::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && isViewLoaded())
        setSelected(isSelected());
}

bool ApplicationListItem::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_iconView && event->type() == QEvent::Paint) {
        if (!m_icon.isNull()) {
            QPainter painter(m_iconView);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const QSize fitted = m_icon.size().scaled(m_iconView->size(), Qt::KeepAspectRatio);
            const QRect target(QPoint((m_iconView->width() - fitted.width()) / 2,
                                      (m_iconView->height() - fitted.height()) / 2),
                               fitted);
            painter.drawImage(target, m_icon);
        }
        return true;
    }
    if (event->type() == QEvent::Resize) {
        if (watched == m_titleLabel)
            showElided(m_titleLabel, m_title);
        else if (watched == m_subtitleLabel)
            showElided(m_subtitleLabel, m_subtitle);
        else if (isViewLoaded() && watched == view())
            placeStack();
    }
    return CollectionViewItem::eventFilter(watched, event);
}

} // namespace quillory
