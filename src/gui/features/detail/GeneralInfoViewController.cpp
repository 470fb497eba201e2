#include "gui/features/detail/GeneralInfoViewController.h"

#include "core/controllers/IconController.h"
#include "gui/features/detail/ElidingLabel.h"
#include "gui/views/common/BoldLabel.h"
#include "gui/views/common/HStack.h"
#include "gui/views/common/ImageView.h"
#include "gui/views/common/VStack.h"
#include "gui/views/style/SystemFont.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

constexpr int rowSpacing = 5;
constexpr int columnSpacing = 20;

} // namespace

GeneralInfoViewController::GeneralInfoViewController(QObject* parent) : ViewController(parent) {}

GeneralInfoViewController::~GeneralInfoViewController() {
    // Made on first use; until they are placed in the view, nothing else owns them.
    if (m_rightStackView && !m_rightStackView->parent())
        delete m_rightStackView.data();
    // A right column that already sits in a parent was left to that parent above, so it is not
    // deleted twice. The tracked pointer turns null if the stack has gone by another way.
    if (m_horizontalStackView && !m_horizontalStackView->parent())
        delete m_horizontalStackView.data();
}

VStack* GeneralInfoViewController::rightStackView() {
    if (!m_rightStackView)
        m_rightStackView = new VStack;
    return m_rightStackView;
}

HStack* GeneralInfoViewController::horizontalStackView() {
    if (!m_horizontalStackView)
        m_horizontalStackView = new HStack;
    return m_horizontalStackView;
}

// Unwraps the guarded pointers. The list is empty before the first configure, and an entry is null
// if its label was deleted in the meantime.
QList<QPair<QString, ElidingLabel*>> GeneralInfoViewController::rows() const {
    QList<QPair<QString, ElidingLabel*>> rows;
    for (const auto& [key, value] : m_rows)
        rows.append({key, value.data()});
    return rows;
}

void GeneralInfoViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    HStack* horizontal = horizontalStackView();
    horizontal->setDistribution(StackView::Distribution::GravityAreas);
    horizontal->setAlignment(Qt::AlignTop);
    horizontal->setSpacing(columnSpacing);
    VStack* right = rightStackView();
    right->setAlignment({});
    right->setDistribution(StackView::Distribution::GravityAreas);
    right->setSpacing(0);
    right->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // Pinned to the top, leading and trailing edges; the view is as high as the stack.
    auto* pinned = new QVBoxLayout(view());
    pinned->setContentsMargins(0, 0, 0, 0);
    pinned->addWidget(horizontal);
    addLayoutConstraint(pinned);
    activateLayoutConstraints();
}

void GeneralInfoViewController::configure(const Application& application, IconController& iconController) {
    view();
    m_application = application;
    for (StackView* stack :
         {static_cast<StackView*>(rightStackView()), static_cast<StackView*>(horizontalStackView())}) {
        const auto arranged = stack->arrangedSubviews();
        for (QWidget* subview : arranged) {
            // The right column is kept and refilled; everything else goes.
            if (subview == m_rightStackView)
                stack->removeArrangedSubview(subview);
            else
                delete subview;
        }
    }
    m_rows.clear();

    const ApplicationPropertyList& propertyList = application.propertyList();
    m_iconView = new ImageView;
    m_iconView->setFixedSize(iconSide, iconSide);
    // Read on the icon controller's pool: a bundle's icon file may be slow, or a FIFO, and the window must
    // not wait for it. A later configure has replaced the view by then, and the late icon is dropped.
    iconController.loadIcon(application.url(), propertyList.bundleIdentifier(),
                            [view = QPointer(m_iconView)](const QImage& image) {
                                if (view)
                                    view->setImage(image);
                            });
    auto* leftColumn = new VStack;
    leftColumn->setSpacing(rowSpacing);
    leftColumn->setAlignment(Qt::AlignHCenter);
    leftColumn->setFixedWidth(iconSide);
    leftColumn->addArrangedSubview(m_iconView);
    leftColumn->setCustomSpacing(20, m_iconView);

    m_titleLabel = new ElidingLabel;
    m_titleLabel->setFont(SystemFont::bold(titlePoints));
    m_titleLabel->setFullText(propertyList.bundleName());
    rightStackView()->addArrangedSubview(m_titleLabel);
    addRow(u"Version:"_s, propertyList.versionString(), Qt::ElideRight);
    addRow(u"Bundle identifier:"_s, propertyList.bundleIdentifier(), Qt::ElideRight);
    // Paths are cut in the middle: their start and their file name tell the most.
    addRow(u"Location:"_s, application.url().toLocalFile(), Qt::ElideMiddle);
    addRow(application.preferences().store().locationTitle() + u':', application.preferences().location(),
           Qt::ElideMiddle);

    horizontalStackView()->addArrangedSubview(leftColumn);
    horizontalStackView()->addArrangedSubview(rightStackView());
}

// The key keeps its own width and the value takes what is left, so in a narrow pane it is the
// value that is cut, at the place the mode names. Appending to the stack and to m_rows together
// keeps rows() in the order shown.
void GeneralInfoViewController::addRow(const QString& key, const QString& value, Qt::TextElideMode mode) {
    auto* row = new HStack;
    row->setAlignment(Qt::AlignVCenter);
    row->setSpacing(rowSpacing);
    row->setDistribution(StackView::Distribution::Fill);
    auto* keyLabel = new BoldLabel(key);
    keyLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* valueLabel = new ElidingLabel(mode);
    valueLabel->setFullText(value);
    valueLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addArrangedSubview(keyLabel);
    row->addArrangedSubview(valueLabel);
    rightStackView()->addArrangedSubview(row);
    m_rows.append({key, valueLabel});
}

} // namespace quillory
