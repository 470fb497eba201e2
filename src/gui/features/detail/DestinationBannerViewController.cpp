/*
 * Builds a yellow strip with a message and a button, and shows or hides it by whether it is handed
 * a missing path. The widgets are made once, when the view loads; after that configure only
 * changes the text and the visibility. The button runs the action stored last.
 */
#include "gui/features/detail/DestinationBannerViewController.h"

#include "core/controllers/DestinationFolder.h"
#include "gui/views/common/Label.h"
#include "gui/views/style/NamedColor.h"
#include "gui/views/style/SystemFont.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

constexpr int textPoints = 13;

} // namespace

DestinationBannerViewController::DestinationBannerViewController(QObject* parent) : ViewController(parent) {}

DestinationBannerViewController::~DestinationBannerViewController() = default;

void DestinationBannerViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    QWidget* banner = view();
    banner->setObjectName(u"DestinationBanner"_s);
    banner->setAccessibleName(u"Backup destination not found"_s);
    // The yellow of "Grant access": something stands in the way, not an error of the program's.
    QPalette palette = banner->palette();
    palette.setColor(QPalette::Window, NamedColor::color(u"Yellow"_s));
    // Both text roles are fixed to black, so a palette with light text does not put light letters
    // on the yellow.
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    banner->setPalette(palette);
    banner->setAutoFillBackground(true);

    auto* layout = new QHBoxLayout(banner);
    layout->setContentsMargins(30, 10, 30, 10);
    layout->setSpacing(12);
    m_messageLabel = new Label;
    m_messageLabel->setFont(SystemFont::regular(textPoints));
    m_messageLabel->setWordWrap(true);
    // A folder's name is never markup.
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setPalette(palette);
    m_messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_chooseAnotherButton = new QPushButton(chooseAnotherTitle);
    m_chooseAnotherButton->setFont(SystemFont::regular(textPoints));
    connect(m_chooseAnotherButton, &QPushButton::clicked, this, [this] {
        // The action is looked up at the click, not at the connection, so one set later still
        // takes effect; with none set the click does nothing.
        if (m_chooseAnother)
            m_chooseAnother();
    });
    // The stretch of 1 gives the message the spare width, and the button keeps its own.
    layout->addWidget(m_messageLabel, 1);
    layout->addWidget(m_chooseAnotherButton, 0, Qt::AlignVCenter);
    addLayoutConstraint(layout);
    activateLayoutConstraints();
}

void DestinationBannerViewController::configure(const QString& missingDestination) {
    // Asking for the view first has viewDidLoad make the label that is written to below.
    view();
    if (missingDestination.isEmpty()) {
        view()->hide();
        return;
    }
    m_messageLabel->setText(DestinationFolder::missingDescription(missingDestination));
    view()->show();
}

} // namespace quillory
