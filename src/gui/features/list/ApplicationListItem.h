#pragma once

#include "gui/views/collection/CollectionViewItem.h"
#include "gui/views/collection/CollectionViewItemComponent.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QString>

namespace quillory {

class ApplicationListItemModel;
class HStack;
class IconController;
class ImageView;
class OpaqueView;
class TextField;

// A row of the application list: the application's icon, its name over its version, and the synced badge.
// The icon arrives later than the texts (the list loads it when the row is about to show), through setIcon().
class ApplicationListItem final : public CollectionViewItem, public CollectionViewItemComponent {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApplicationListItem)

public:
    static constexpr int iconSide = 32;
    static constexpr int badgeSide = 28;

    explicit ApplicationListItem(QWidget* parent = nullptr);
    ~ApplicationListItem() override;

    // Texts and badge from the model. The icon controller is the pattern's; the badge is a named image.
    void configure(const ApplicationListItemModel& model, IconController& iconController);

    // What assistive technology and type-ahead know a row by: the application's name, its version text.
    static QString accessibleName(const ApplicationListItemModel& model);
    static QString accessibleDescription(const ApplicationListItemModel& model);

    QImage icon() const { return m_icon; }
    void setIcon(const QImage& icon);

    // The full texts; the labels show them truncated at the tail when the row is too narrow.
    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }

    OpaqueView* iconView();
    TextField* titleLabel();
    TextField* subtitleLabel();
    ImageView* syncView();
    HStack* stackView();

    void setSelected(bool selected) override;
    void prepareForReuse() override;

protected:
    QWidget* makeView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A new palette or style restyles the row: its colours are worked out from the palette, not kept.
    void changeEvent(QEvent* event) override;

private:
    TextField* makeLabel(int points);
    // The colour of the texts of a selected row.
    QColor selectedTextColor(const QPalette& palette) const;
    void applyTextColor(TextField* label, const QColor& color, qreal alpha);
    void showElided(TextField* label, const QString& text);
    void updateToolTip();
    void placeStack();

    OpaqueView* m_iconView = nullptr;
    TextField* m_titleLabel = nullptr;
    TextField* m_subtitleLabel = nullptr;
    ImageView* m_syncView = nullptr;
    HStack* m_stackView = nullptr;
    QImage m_icon;
    QString m_title;
    QString m_subtitle;
};

} // namespace quillory
