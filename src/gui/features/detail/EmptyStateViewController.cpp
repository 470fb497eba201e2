/*
 * Fills the detail pane with a title, a next step, a button and a list of searched folders while
 * there is no application to show. Static functions turn a reason, a query and the folder lists
 * into plain strings, so the wording can be had without a view. viewDidLoad makes the widgets
 * once, and configure then rewrites their texts on each call. The button runs whatever action is
 * stored at the time of the click.
 */
#include "gui/features/detail/EmptyStateViewController.h"

#include "gui/views/common/BoldLabel.h"
#include "gui/views/common/Label.h"
#include "gui/views/style/SystemFont.h"

#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

constexpr int paragraphSpacing = 14;
constexpr int textPoints = 13;

// The label comes back without a parent, so the caller must add it to a layout that gives it an
// owner.
Label* makeParagraph() {
    auto* label = new Label;
    label->setFont(SystemFont::regular(textPoints));
    label->setWordWrap(true);
    // Paths and names can be copied from here into a terminal or a file manager.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Each folder is preceded by its line break, so the result can directly follow a heading: "/a" and
// "/b" give "\n    /a\n    /b". An empty list gives an empty string.
QString folderLines(const QStringList& folders) {
    QString lines;
    for (const QString& folder : folders)
        lines += u"\n    "_s + folder;
    return lines;
}

} // namespace

EmptyStateViewController::EmptyStateViewController(QObject* parent) : ViewController(parent) {}

EmptyStateViewController::~EmptyStateViewController() = default;

QString EmptyStateViewController::titleText(Reason reason, const QString& query) {
    switch (reason) {
    case Reason::noApplications:
        return noApplicationsTitle;
    case Reason::noSearchResult:
        return u"No application matches “"_s + query + u"”"_s;
    case Reason::nothingSelected:
        // Leaves the switch for the return below it, so a value outside the enumerators also gets
        // a title.
        break;
    }
    return nothingSelectedTitle;
}

QString EmptyStateViewController::nextStepText(Reason reason) {
    switch (reason) {
    case Reason::noApplications:
        return u"Start one of your applications and change one of its settings, so that it saves its "
               u"preferences; then choose Look Again."_s;
    case Reason::noSearchResult:
        return u"Press Esc in the search field to see every application again."_s;
    case Reason::nothingSelected:
        break;
    }
    return u"Select an application in the list to back it up or sync it."_s;
}

QString EmptyStateViewController::lookedForText(const QStringList& applicationFolders,
                                                const QStringList& preferencesFolders) {
    return u"Quillory lists the applications whose preferences it finds: application bundles (folders named "
           u"<Name>.app with an Info.plist), GNUstep applications, and desktop applications (a desktop entry "
           u"in an applications folder of ~/.local/share or the system) whose settings are in GSettings or "
           u"in a KConfig file (~/.config/<name>rc).\n\nIt looks for bundles in:"_s +
           folderLines(applicationFolders) + u"\n\nand for their preferences in:"_s +
           folderLines(preferencesFolders);
}

void EmptyStateViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto* layout = new QVBoxLayout(view());
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(paragraphSpacing);
    m_titleLabel = new BoldLabel;
    m_titleLabel->setFont(SystemFont::bold(titlePoints));
    m_titleLabel->setWordWrap(true);
    m_nextStepLabel = makeParagraph();
    m_lookedForLabel = makeParagraph();
    m_lookAgainButton = new QPushButton(lookAgainTitle);
    m_lookAgainButton->setFont(SystemFont::regular(textPoints));
    // An empty std::function throws when called, so a click without an action set does nothing.
    connect(m_lookAgainButton, &QPushButton::clicked, this, [this] {
        if (m_lookAgain)
            m_lookAgain();
    });
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_nextStepLabel);
    // Without the alignment the button would stretch across the whole column.
    layout->addWidget(m_lookAgainButton, 0, Qt::AlignLeft);
    layout->addWidget(m_lookedForLabel);
    addLayoutConstraint(layout);
    activateLayoutConstraints();
}

void EmptyStateViewController::configure(Reason reason, const QString& query,
                                         const QStringList& applicationFolders,
                                         const QStringList& preferencesFolders) {
    // The labels and the button are null until viewDidLoad has run, so the view is asked for
    // before they are used.
    view();
    m_reason = reason;
    m_titleLabel->setText(titleText(reason, query));
    m_nextStepLabel->setText(nextStepText(reason));
    m_lookedForLabel->setText(lookedForText(applicationFolders, preferencesFolders));
    // Set on every call, because an earlier reason may have left the button shown or hidden.
    m_lookAgainButton->setVisible(reason == Reason::noApplications);
}

} // namespace quillory
