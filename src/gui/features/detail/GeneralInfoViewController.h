#pragma once

#include "core/models/Application.h"
#include "gui/features/detail/ElidingLabel.h"
#include "gui/views/common/HStack.h"
#include "gui/views/common/ImageView.h"
#include "gui/views/common/VStack.h"
#include "gui/views/common/ViewController.h"

#include <QPointer>
#include <optional>

namespace quillory {

class IconController;

// What the shown application is: its icon, its name, and four rows of bundle information (version, bundle
// identifier, where the bundle lies and where its preferences file lies).
class GeneralInfoViewController final : public ViewController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeneralInfoViewController)

public:
    static constexpr int iconSide = 128;
    static constexpr int titlePoints = 32;

    explicit GeneralInfoViewController(QObject* parent = nullptr);
    ~GeneralInfoViewController() override;

    const std::optional<Application>& application() const { return m_application; }
    // Replaces the whole content; the icon follows from the icon controller, read off the main thread.
    void configure(const Application& application, IconController& iconController);

    VStack* rightStackView();
    HStack* horizontalStackView();
    // Of the current content; null before the first configure.
    ImageView* iconView() const { return m_iconView; }
    ElidingLabel* titleLabel() const { return m_titleLabel; }
    // The key and value labels of the four rows, in order.
    QList<QPair<QString, ElidingLabel*>> rows() const;

protected:
    void viewDidLoad() override;

private:
    void addRow(const QString& key, const QString& value, Qt::TextElideMode mode);

    QPointer<VStack> m_rightStackView;
    QPointer<HStack> m_horizontalStackView;
    std::optional<Application> m_application;
    QPointer<ImageView> m_iconView;
    QPointer<ElidingLabel> m_titleLabel;
    QList<QPair<QString, QPointer<ElidingLabel>>> m_rows;
};

} // namespace quillory
