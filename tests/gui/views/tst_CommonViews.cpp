/*
 * Checks the shared GUI building blocks through Qt Test: labels, buttons, the search field,
 * gradients, stacks, image views, the view controller base, and the named colours and images.
 * Expected values come from fixed numbers, from a plain Qt widget set up beside the one under
 * test, or from the colour and image helpers the views draw with. Painting is read back from
 * images grabbed or rendered from a widget, while layout, focus and accessibility checks show a
 * real window first and wait for it. A small controller subclass counts its loading steps so that
 * the order of loading and rebuilding can be observed. The application palette is state shared by
 * all tests, so the one that changes it sets a known start and puts the standard palette back at
 * its end.
 */
#include "gui/views/collection/CollectionViewHeader.h"
#include "gui/views/common/BoldLabel.h"
#include "gui/views/common/Button.h"
#include "gui/views/common/GradientView.h"
#include "gui/views/common/HStack.h"
#include "gui/views/common/ImageView.h"
#include "gui/views/common/Label.h"
#include "gui/views/common/SearchField.h"
#include "gui/views/common/SmallBoldLabel.h"
#include "gui/views/common/SmallLabel.h"
#include "gui/views/common/SpacerView.h"
#include "gui/views/common/VStack.h"
#include "gui/views/common/ViewController.h"
#include "gui/views/style/NamedColor.h"
#include "gui/views/style/NamedImage.h"
#include "gui/views/style/SystemColor.h"
#include "gui/views/style/SystemFont.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <cmath>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

using LabelFactory = std::function<Label*()>;

// Colours compared channel by channel, so a rounding in the 8-bit store is not a failure.
bool sameColor(const QColor& a, const QColor& b, int tolerance = 2) {
    // The limit is inclusive and alpha counts as a channel: with the default of 2, reds of 100 and
    // 102 match while 100 and 103 do not, and a transparent pixel does not match an opaque one of
    // the same RGB.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// A fixed size makes minimum and maximum equal, so a layout can place the box but not stretch it.
// Without a parent the caller owns the box until a stack or layout takes it in.
QWidget* fixedBox(int width, int height, QWidget* parent = nullptr) {
    auto* box = new QWidget(parent);
    box->setFixedSize(width, height);
    return box;
}

// Records its loading steps; its content is one label inside a layout it collects.
class CountingViewController final : public ViewController {
public:
    // Counted apart because a rebuild must raise the second number and leave the first at 1.
    int loads = 0;
    int builds = 0;
    // A QPointer turns null when its object is destroyed, so the tests can ask whether a widget
    // still exists without touching freed memory.
    QPointer<QWidget> strayChild;
    QPointer<QLabel> content;

    // The old content and the old layout have to go before the build: a widget holds one layout at
    // a time, and Qt refuses to install a second while the first is still there.
    void rebuild(const QString& text) {
        removeAllSubviews();
        clearLayoutConstraints();
        build(text);
    }

protected:
    // Hands over a view that already has a child, so a test can tell what was in the view at
    // loading from what was built afterwards.
    void loadView() override {
        ++loads;
        auto* view = new QWidget;
        // Whatever the view came with is dropped once it has loaded.
        strayChild = new QWidget(view);
        // The view has to be set before loading ends, because the build step asks for it through
        // view() and must get this same widget, not start another load.
        setView(view);
    }

    // The base class step runs first, and the content is added after it. Content added before the
    // load was finished could be taken for something the view came with.
    void viewDidLoad() override {
        ViewController::viewDidLoad();
        build(u"first"_s);
    }

private:
    // Shared by the first load and by later rebuilds. Giving view() to the layout's constructor
    // installs the layout on the view, and the label is a child of the view from the start.
    void build(const QString& text) {
        ++builds;
        content = new QLabel(text, view());
        auto* layout = new QVBoxLayout(view());
        layout->addWidget(content);
        // Registering the layout is what lets clearLayoutConstraints() find and drop it at the
        // next rebuild; the tests also compare it with the layout the view reports.
        addLayoutConstraint(layout);
        activateLayoutConstraints();
    }
};

} // namespace

// Qt Test calls the private slots in the order of declaration. A slot whose name ends in _data
// fills the table for the slot of the same name without that ending, which then runs once for each
// row; a new test has to be declared here to be run.
class tst_CommonViews final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labelFonts_data();
    void labelFonts();
    void buttonColors_data();
    void buttonColors();
    void buttonPaintsItsFill();
    void buttonCornerRadius_data();
    void buttonCornerRadius();
    void buttonSizeHintAddsRoom();
    void buttonRunsItsCallback();
    void searchFieldBorderOnlyWhileEditing();
    void searchFieldOffersOnlyItsNamedClearButton();
    void gradientRunsFromTopRightTowardsBottomLeft();
    void spacerHugsItsSize();
    void stackSpacingAndInsets_data();
    void stackSpacingAndInsets();
    void stackFillEquallySharesLength();
    void stackCrossAxisAlignment();
    void imageViewFitsProportionally_data();
    void imageViewFitsProportionally();
    void imageViewTintsTemplates();
    void viewControllerBuildsOnce();
    void viewControllerRebuildsWithFreshLayouts();
    void namedColors();
    void namedImagesRenderAtTheirSize();
    void tintingKeepsCoverage();
    void namedImagesStaySharpOnDenseScreens_data();
    void namedImagesStaySharpOnDenseScreens();
    void aLabelTooNarrowCutsItsTextAndTellsTheWhole();
    void viewsFollowAPaletteSwitch();
    void controlsAreNamedForAssistiveTechnology();
};

// The rows hold factories and not widgets, because a row's values are copied into the table and a
// widget cannot be copied. The label is made inside the test function, which then owns it.
void tst_CommonViews::labelFonts_data() {
    QTest::addColumn<LabelFactory>("make");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("bold");

    // The explicit LabelFactory is needed: the type streamed into a row must be the column's type,
    // and a bare lambda has a type of its own. It also turns the returned SmallLabel or BoldLabel
    // pointer into a Label pointer.
    QTest::addRow("Label") << LabelFactory([] { return new Label; }) << 15 << false;
    QTest::addRow("SmallLabel") << LabelFactory([] { return new SmallLabel; }) << 13 << false;
    QTest::addRow("SmallBoldLabel") << LabelFactory([] { return new SmallBoldLabel; }) << 13 << true;
    QTest::addRow("BoldLabel") << LabelFactory([] { return new BoldLabel; }) << 15 << true;
    QTest::addRow("BoldLabel with text")
        << LabelFactory([] { return new BoldLabel(u"Last backup:"_s); }) << 15 << true;
}

void tst_CommonViews::labelFonts() {
    QFETCH(LabelFactory, make);
    QFETCH(int, points);
    QFETCH(bool, bold);

    // The subclasses are deleted through a Label pointer, which works because QObject's destructor
    // is virtual.
    const std::unique_ptr<Label> label(make());
    // Points are device-independent pixels.
    QCOMPARE(label->font().pixelSize(), points);
    QCOMPARE(label->font().bold(), bold);
    // The kinds of label may differ in size and weight but not in family, which has to stay that
    // of the application.
    QCOMPARE(label->font().family(), QApplication::font().family());
    // Read-only decoration text: no selection, no frame, no background of its own.
    QCOMPARE(label->textInteractionFlags(), Qt::NoTextInteraction);
    QCOMPARE(label->frameShape(), QFrame::NoFrame);
    QVERIFY(!label->autoFillBackground());
}

// The rows spell out the colour rule: a background with alpha 0 gives a title in the border
// colour, any other background here a white one. The pressed shade comes from the background if
// there is one and from the border otherwise, so green fill with a yellow border darkens green,
// not yellow.
void tst_CommonViews::buttonColors_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("border");
    QTest::addColumn<QColor>("title");
    QTest::addColumn<QColor>("pressed");

    const QColor green = NamedColor::color(u"Green"_s);
    const QColor yellow = NamedColor::color(u"Yellow"_s);
    QTest::addRow("clear background: title in the border colour")
        << QColor(Qt::transparent) << green << green << SystemColor::pressed(green);
    QTest::addRow("coloured background: white title")
        << yellow << yellow << QColor(Qt::white) << SystemColor::pressed(yellow);
    QTest::addRow("coloured background, other border: pressed follows the fill")
        << green << yellow << QColor(Qt::white) << SystemColor::pressed(green);
}

void tst_CommonViews::buttonColors() {
    QFETCH(QColor, background);
    QFETCH(QColor, border);
    QFETCH(QColor, title);
    QFETCH(QColor, pressed);

    Button button(u"Backup"_s, QApplication::font(), background, border, CornerRadius::custom(4), 1.5);
    QCOMPARE(button.titleColor(), title);
    QCOMPARE(button.outlineColor(), border);

    // Puts the button into its pressed look without a mouse event, so nothing is clicked.
    button.setDown(true);
    // The pressed shade must really be another colour, or "pressed" would look like nothing happened.
    QVERIFY(pressed.lightnessF() < (background.alpha() == 0 ? border : background).lightnessF());
    QCOMPARE(button.titleColor(), pressed);
    QCOMPARE(button.outlineColor(), pressed);
    QCOMPARE(button.fillColor(), pressed);

    // The pressed shade must be a matter of state and not stored over the title colour: releasing
    // brings the first colour back.
    button.setDown(false);
    QCOMPARE(button.titleColor(), title);
}

void tst_CommonViews::buttonPaintsItsFill() {
    const QColor blue = NamedColor::color(u"Blue"_s);
    Button button(u"Grant access"_s, QApplication::font(), blue, blue, CornerRadius::custom(4), 1.5);
    // At 36 high the probe's y of 18 is the middle row, far from the rounded corners.
    button.resize(120, 36);

    // Inside the outline and away from the title.
    const QPoint probe(8, 18);
    // Grabbing paints the button into an image even though it was not shown, so this test needs no
    // window on screen.
    QVERIFY(sameColor(button.grab().toImage().pixelColor(probe), blue));
    button.setDown(true);
    QVERIFY(sameColor(button.grab().toImage().pixelColor(probe), SystemColor::pressed(blue)));
}

// Round means half the height, so 36 gives 18 and 50 gives 25. A custom radius stays at its number
// whatever the height.
void tst_CommonViews::buttonCornerRadius_data() {
    QTest::addColumn<bool>("round");
    QTest::addColumn<int>("height");
    QTest::addColumn<qreal>("radius");

    QTest::addRow("round at 36") << true << 36 << 18.0;
    QTest::addRow("round at 50") << true << 50 << 25.0;
    QTest::addRow("custom 4 at 36") << false << 36 << 4.0;
}

// The width of 100 exceeds every height in the table, so the height is the short side. A round
// button that kept the radius of its first layout would still report 10, half of 20, and fail.
void tst_CommonViews::buttonCornerRadius() {
    QFETCH(bool, round);
    QFETCH(int, height);
    QFETCH(qreal, radius);

    Button button(u"Backup"_s, QApplication::font(), Qt::transparent, Qt::black,
                  round ? CornerRadius::round() : CornerRadius::custom(4), 1);
    // Laid out once at another height first: the radius follows the latest layout.
    button.resize(100, 20);
    QApplication::processEvents();
    button.resize(100, height);
    QApplication::processEvents();
    QCOMPARE(button.layerCornerRadius(), radius);
}

// Measured against a plain flat button with the same text and font, so the style's own text
// metrics cancel out and what is left to check is the extra 35 in width and 10 in height.
void tst_CommonViews::buttonSizeHintAddsRoom() {
    const QFont font = QApplication::font();
    Button button(u"Grant access"_s, font, Qt::transparent, Qt::black, CornerRadius::round(), 1);
    QPushButton plain(u"Grant access"_s);
    plain.setFont(font);
    plain.setFlat(true);
    QCOMPARE(button.sizeHint(), plain.sizeHint() + QSize(35, 10));
}

// The counter is declared before the button and captured by reference, so it outlives the callback
// that changes it.
void tst_CommonViews::buttonRunsItsCallback() {
    int clicks = 0;
    Button button(u"Backup"_s, QApplication::font(), Qt::transparent, Qt::black, CornerRadius::round(), 1,
                  [&clicks] { ++clicks; });
    // A simulated click lands in the middle of the widget, so the button gets a real size first.
    button.resize(button.sizeHint());
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    // A disabled button ignores the mouse, so the count has to stay at 1 and not reach 2.
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
}

// Keyboard focus needs an active window and somewhere else to go, hence the shown window and the
// second line edit. Focus changes may arrive late, so they are awaited and not checked at once.
void tst_CommonViews::searchFieldBorderOnlyWhileEditing() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new SearchField;
    auto* other = new QLineEdit;
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QCOMPARE(field->font().pixelSize(), 13);
    QVERIFY(field->isClearButtonEnabled());
    QCOMPARE(field->placeholderText(), u"Search"_s);

    // The idle border is the window's text colour at a tenth of full opacity, worked out from the
    // live palette so the check holds in light and dark schemes.
    const QColor idle = SystemColor::withAlpha(window.palette().color(QPalette::WindowText), 0.1);
    // Focus is given to the other edit first, because a window may hand it to its first field on
    // its own and the idle state would then not be seen.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QVERIFY(!field->isEditing());
    QCOMPARE(field->borderColor(), idle);

    field->setFocus();
    QTRY_VERIFY(field->isEditing());
    QCOMPARE(field->borderColor(), SystemColor::accent(window.palette()));
    // The accent really reaches the screen along the border.
    QVERIFY(sameColor(field->grab().toImage().pixelColor(field->width() / 2, 0),
                      SystemColor::accent(window.palette()), 40));

    // The way back is checked too: a border that only ever switched to the accent would pass
    // everything above.
    other->setFocus();
    QTRY_VERIFY(!field->isEditing());
    QCOMPARE(field->borderColor(), idle);
}

// The magnifier is a decoration, not a control: a screen reader finds in the field one button, the named
// clear button, which no Tab stops on. The magnifier and the text sit where a leading action would put them.
void tst_CommonViews::searchFieldOffersOnlyItsNamedClearButton() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new SearchField;
    // The place Qt gives a leading action and the text beside it, in a field of the same font and size.
    auto* reference = new QLineEdit;
    // Same font, no frame and margins of 2 make the plain edit lay itself out like the search
    // field. The positions compared further down mean something only if both have the same size,
    // which is why that is checked before anything else.
    reference->setFont(field->font());
    reference->setFrame(false);
    reference->setTextMargins(2, 2, 2, 2);
    reference->addAction(QIcon(), QLineEdit::LeadingPosition);
    layout->addWidget(field);
    layout->addWidget(reference);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(field->size(), reference->size());
    // QLineEdit shows its clear button only while there is text, so the field is filled before its
    // accessible children are listed.
    field->setText(u"Atlas"_s);
    reference->setText(u"Atlas"_s);

    // Qt keeps and owns the interfaces it returns here, so they are used as plain pointers and not
    // deleted.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), u"Search"_s);
    QList<QAccessibleInterface*> buttons;
    // Every child needs a name, whatever its role; on failure the message gives the class of the
    // nameless one. Children with the button role are collected to prove there is exactly one.
    for (int index = 0; index < accessible->childCount(); ++index) {
        QAccessibleInterface* child = accessible->child(index);
        QVERIFY(child);
        QVERIFY2(!child->text(QAccessible::Name).isEmpty(), child->object()->metaObject()->className());
        if (child->role() == QAccessible::Button)
            buttons.append(child);
    }
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.constFirst()->text(QAccessible::Name), SearchField::clearTitle);
    QCOMPARE(qobject_cast<QWidget*>(buttons.constFirst()->object())->focusPolicy(), Qt::NoFocus);
    // Pressed the way assistive technology does it, through the action interface and not the
    // mouse. The effect may come a little later, so the empty text is awaited.
    buttons.constFirst()->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(field->text().isEmpty());

    // The reference has one action and no clear button, so the tool button found in it is the one
    // at the leading place.
    const auto* slot = reference->findChild<QToolButton*>();
    QVERIFY(slot);
    // The magnifier may be smaller than Qt's button, so centres are compared and not edges: a box
    // of the magnifier's own size is moved onto the middle of that button.
    QRect expected(QPoint(0, 0), field->magnifierRect().size());
    expected.moveCenter(slot->geometry().center());
    QCOMPARE(field->magnifierRect(), expected);
    QCOMPARE(field->magnifierRect().width(), QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize));
    // The press above emptied the field, so the text is set again. With the cursor at position 0
    // in both edits, the cursor rectangle marks where the text begins.
    field->setText(u"Atlas"_s);
    field->setCursorPosition(0);
    reference->setCursorPosition(0);
    const auto cursor = [](const QLineEdit* edit) {
        return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    };
    QCOMPARE(cursor(field), cursor(reference));
    // The right edge of a QRect is its last column inside, so a greater left edge means the cursor
    // does not overlap the magnifier.
    QVERIFY(cursor(field).left() > field->magnifierRect().right());
    // Drawn: darker pixels than the field's base inside its box.
    const QImage shot = field->grab().toImage();
    // Counts the pixels in which some channel is more than 16 away from the base colour. The loops
    // run in points with the last row and column included, and the product with the pixel ratio
    // finds the matching pixel: at 2x, point (3, 4) is pixel (6, 8).
    const QColor base = field->palette().color(QPalette::Base);
    int drawn = 0;
    for (int y = field->magnifierRect().top(); y <= field->magnifierRect().bottom(); ++y)
        for (int x = field->magnifierRect().left(); x <= field->magnifierRect().right(); ++x)
            drawn += sameColor(shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio()), base, 16) ? 0 : 1;
    QVERIFY2(drawn > 10, qPrintable(QString::number(drawn)));
}

void tst_CommonViews::gradientRunsFromTopRightTowardsBottomLeft() {
    GradientView view;
    view.setColors({Qt::red, Qt::blue});
    // In object mode the corners of the painted shape are (0, 0) and (1, 1), so this runs from the
    // top right corner to a quarter of the width along the bottom edge.
    const QLinearGradient gradient = view.gradient();
    QCOMPARE(gradient.start(), QPointF(1, 0));
    QCOMPARE(gradient.finalStop(), QPointF(0.25, 1));
    QCOMPARE(gradient.coordinateMode(), QGradient::ObjectMode);

    // The points are unit coordinates of the view, whatever its size.
    for (const QSize size : {QSize(100, 100), QSize(400, 80)}) {
        // For 400 by 80 the probes are (399, 0) and (100, 79). They lie next to the ends of the
        // gradient and not exactly on them, so the limits of 240 and 15 leave a little mixing.
        view.resize(size);
        const QImage image = view.grab().toImage();
        const QColor topRight = image.pixelColor(size.width() - 1, 0);
        const QColor atEnd = image.pixelColor(size.width() / 4, size.height() - 1);
        QVERIFY2(topRight.red() > 240 && topRight.blue() < 15, qPrintable(topRight.name()));
        QVERIFY2(atEnd.blue() > 240 && atEnd.red() < 15, qPrintable(atEnd.name()));
    }
}

// With no spacing the filler gets what the spacer leaves: 300 - 10 = 290. Had the spacer kept its
// expanding policy, it would have taken a share of the spare width.
void tst_CommonViews::spacerHugsItsSize() {
    HStack stack;
    stack.setSpacing(0);
    auto* spacer = new SpacerView(QSize(10, 10));
    // Loosened before it moves into the stack: moving in makes it hug again.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* filler = new QWidget;
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    stack.addArrangedSubview(spacer);
    stack.addArrangedSubview(filler);
    stack.resize(300, 40);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));

    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(spacer->width(), 10);
    QCOMPARE(filler->width(), 290);
}

// In the full row the boxes start at 8, then 8 + 10 + 20 = 38, then 38 + 10 + 5 = 53. With the
// middle hidden the first box's gap of 20 still counts, so the last starts at 38. With the first
// hidden its gap goes as well: 8, then 8 + 10 + 5 = 23. A hidden value of -1 hides nothing, and a
// position of -1 marks the hidden box.
void tst_CommonViews::stackSpacingAndInsets_data() {
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<int>("hidden");
    QTest::addColumn<QList<int>>("positions");

    // Boxes 10 long, insets 8, spacing 5, custom spacing 20 after the first box.
    QTest::addRow("row") << Qt::Horizontal << -1 << QList<int>{8, 38, 53};
    QTest::addRow("column") << Qt::Vertical << -1 << QList<int>{8, 38, 53};
    QTest::addRow("hidden middle keeps the custom gap") << Qt::Horizontal << 1 << QList<int>{8, -1, 38};
    QTest::addRow("hidden first drops its gap") << Qt::Horizontal << 0 << QList<int>{-1, 8, 23};
}

void tst_CommonViews::stackSpacingAndInsets() {
    QFETCH(Qt::Orientation, orientation);
    QFETCH(int, hidden);
    QFETCH(QList<int>, positions);

    // Both kinds are driven through the common base, so the row and the column have to pass the
    // very same steps.
    std::unique_ptr<StackView> stack;
    if (orientation == Qt::Horizontal)
        stack = std::make_unique<HStack>();
    else
        stack = std::make_unique<VStack>();
    QCOMPARE(stack->orientation(), orientation);
    stack->setSpacing(5);
    stack->setEdgeInsets(8);
    // The boxes keep their length of 10 and gather at the leading end instead of being spread over
    // the 200 available.
    stack->setDistribution(StackView::Distribution::GravityAreas);
    // Against the leading edge across, so the insets show on both axes.
    stack->setAlignment(orientation == Qt::Horizontal ? Qt::AlignTop : Qt::AlignLeft);
    QList<QWidget*> boxes;
    for (int i = 0; i < 3; ++i) {
        boxes.append(fixedBox(10, 10));
        stack->addArrangedSubview(boxes.last());
    }
    // The custom gap belongs to the view before it. A view without one reports the stack's general
    // spacing, here 5 for the last box.
    stack->setCustomSpacing(20, boxes.first());
    QCOMPARE(stack->customSpacing(boxes.first()), 20);
    QCOMPARE(stack->customSpacing(boxes.last()), 5);
    stack->resize(200, 200);
    stack->show();
    QVERIFY(QTest::qWaitForWindowExposed(stack.get()));
    if (hidden >= 0)
        boxes.at(hidden)->hide();
    // Hiding a box only marks the layout as out of date; activating it recomputes the positions
    // now, before they are read.
    stack->boxLayout()->activate();

    for (int i = 0; i < 3; ++i) {
        if (positions.at(i) < 0) {
            QVERIFY(boxes.at(i)->isHidden());
            continue;
        }
        const QPoint origin = boxes.at(i)->geometry().topLeft();
        // The first check follows the stack's own direction, the second the direction across it,
        // where every visible box sits right at the inset of 8.
        QCOMPARE(orientation == Qt::Horizontal ? origin.x() : origin.y(), positions.at(i));
        QCOMPARE(orientation == Qt::Horizontal ? origin.y() : origin.x(), 8);
    }

    // Showing it again brings back the arrangement as it was.
    if (hidden >= 0) {
        // The rows that hide a box are both horizontal, so reading x is enough: the last box has
        // to return from 38 or 23 to 53.
        boxes.at(hidden)->show();
        stack->boxLayout()->activate();
        QCOMPARE(boxes.at(2)->geometry().topLeft().x(), 53);
    }
}

// Two views and one gap of 10 in 410 leave (410 - 10) / 2 = 200 for each. The Ignored policy keeps
// the longer text from claiming more through its size hint.
void tst_CommonViews::stackFillEquallySharesLength() {
    HStack stack;
    stack.setSpacing(10);
    stack.setDistribution(StackView::Distribution::FillEqually);
    auto* narrow = new QLabel(u"a"_s);
    auto* wide = new QLabel(u"a much longer text"_s);
    for (QLabel* label : {narrow, wide})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stack.addArrangedSubview(narrow);
    stack.addArrangedSubview(wide);
    stack.resize(410, 40);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    QCOMPARE(narrow->width(), 200);
    QCOMPARE(wide->width(), 200);
    QCOMPARE(stack.arrangedSubviews(), (QList<QWidget*>{narrow, wide}));

    // Removing a view takes it out of the arrangement but leaves it a child of the stack, which
    // therefore still deletes it.
    stack.removeArrangedSubview(narrow);
    QCOMPARE(stack.arrangedSubviews(), QList<QWidget*>{wide});
    QCOMPARE(narrow->parentWidget(), &stack);
    // Deleting an arranged view directly must also take it off the list, or the stack would hand
    // out a dangling pointer.
    delete wide;
    QVERIFY(stack.arrangedSubviews().isEmpty());
}

// A box 10 high in 50 starts at (50 - 10) / 2 = 20 and ends at row 29; QRect's integer centre is
// (20 + 29) / 2 = 24, not 25.
void tst_CommonViews::stackCrossAxisAlignment() {
    HStack stack;
    stack.setAlignment(Qt::AlignVCenter);
    auto* box = fixedBox(10, 10);
    stack.addArrangedSubview(box);
    stack.resize(100, 50);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    QCOMPARE(box->geometry().center().y(), 24);

    stack.setAlignment(Qt::AlignTop);
    stack.boxLayout()->activate();
    // Row 0 also shows that a stack has no inset at the top unless one is set.
    QCOMPARE(box->y(), 0);
}

// The image is scaled by the tighter side and centred on the other. 100 by 50 in 40 by 40 scales
// by 0.4 to 40 by 20 and leaves 10 above; 20 by 40 in 100 by 20 scales by 0.5 to 10 by 20 and
// leaves 45 on the left. An empty view gives a null rectangle.
void tst_CommonViews::imageViewFitsProportionally_data() {
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QRect>("expected");

    QTest::addRow("wide image, square view") << QSize(100, 50) << QSize(40, 40) << QRect(0, 10, 40, 20);
    QTest::addRow("tall image, wide view") << QSize(20, 40) << QSize(100, 20) << QRect(45, 0, 10, 20);
    QTest::addRow("small image scales up") << QSize(16, 16) << QSize(32, 32) << QRect(0, 0, 32, 32);
    QTest::addRow("empty view") << QSize(16, 16) << QSize(0, 0) << QRect();
}

void tst_CommonViews::imageViewFitsProportionally() {
    QFETCH(QSize, imageSize);
    QFETCH(QSize, viewSize);
    QFETCH(QRect, expected);

    QImage image(imageSize, QImage::Format_ARGB32);
    image.fill(Qt::black);
    ImageView view(image);
    // The hint is the image's own size and is read before the resize, since the view's size must
    // not play a part in it.
    QCOMPARE(view.sizeHint(), imageSize);
    view.resize(viewSize);
    QCOMPARE(view.imageRect(), expected);
}

void tst_CommonViews::imageViewTintsTemplates() {
    // An opaque black square from 5 to 14 in a transparent image, so the probe at (10, 10) lies
    // well inside it.
    QImage mask(20, 20, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    for (int y = 5; y < 15; ++y) {
        for (int x = 5; x < 15; ++x)
            mask.setPixelColor(x, y, Qt::black);
    }
    ImageView view(mask);
    view.resize(20, 20);
    view.setTemplate(true);
    view.setTintColor(NamedColor::color(u"Green"_s));
    const QImage drawn = view.grab().toImage();
    QVERIFY(sameColor(drawn.pixelColor(10, 10), NamedColor::color(u"Green"_s)));

    // The tint colour stays set but no longer applies: the black of the image itself must come
    // back, which shows that tinting does not alter the stored image.
    view.setTemplate(false);
    QVERIFY(sameColor(view.grab().toImage().pixelColor(10, 10), Qt::black));
}

void tst_CommonViews::viewControllerBuildsOnce() {
    CountingViewController controller;
    // Asking whether the view is loaded must not load it; the first call of view() does that, and
    // the second returns the same widget without another load or build.
    QVERIFY(!controller.isViewLoaded());
    QWidget* view = controller.view();
    QVERIFY(view);
    QCOMPARE(controller.view(), view);
    QCOMPARE(controller.loads, 1);
    QCOMPARE(controller.builds, 1);
    // What loadView left in the view is gone; the content built after loading stays.
    QVERIFY(controller.strayChild.isNull());
    QVERIFY(controller.content);
    QCOMPARE(controller.content->parentWidget(), view);
    QCOMPARE(controller.layoutConstraints().size(), 1);
    QCOMPARE(view->layout(), controller.layoutConstraints().first().data());
}

void tst_CommonViews::viewControllerRebuildsWithFreshLayouts() {
    CountingViewController controller;
    QWidget* view = controller.view();
    // Taken before the rebuild, because afterwards the controller and the view know only the new
    // objects.
    const QPointer<QLayout> first = view->layout();
    const QPointer<QLabel> firstContent = controller.content;

    controller.rebuild(u"second"_s);
    // The test runs no events between the rebuild and these checks, so the old layout and label
    // have to be gone when rebuild() returns.
    QVERIFY(first.isNull());
    QVERIFY(firstContent.isNull());
    QCOMPARE(controller.layoutConstraints().size(), 1);
    QVERIFY(view->layout());
    QCOMPARE(view->layout(), controller.layoutConstraints().first().data());
    // One item in the layout means the new label alone, with nothing carried over from the first
    // build.
    QCOMPARE(view->layout()->count(), 1);
    QCOMPARE(controller.content->text(), u"second"_s);
    QCOMPARE(controller.loads, 1);

    // The controller owns its view even after someone else took it in.
    QWidget host;
    view->setParent(&host);
    const QPointer<QWidget> guard = view;
    {
        // This controller ends with the block and must take its view out of the host with it. One
        // direct child is left, the view of the controller that is still alive.
        CountingViewController other;
        other.view()->setParent(&host);
    }
    QCOMPARE(host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    QVERIFY(guard);
}

void tst_CommonViews::namedColors() {
    const QStringList names{u"Yellow"_s,    u"Green"_s,  u"Blue"_s,     u"Light Blue"_s,
                            u"Pompadour"_s, u"Orange"_s, u"Corn Silk"_s};
    // The list is compared as a whole, so its order counts as well as its content.
    QCOMPARE(NamedColor::names(), names);
    QSet<QRgb> values;
    for (const QString& name : names) {
        const QColor color = NamedColor::color(name);
        QVERIFY2(color.isValid(), qPrintable(name));
        QCOMPARE(color.alpha(), 255);
        // A set keeps equal values once, so the count matches the number of names only if no two
        // names share a colour.
        values.insert(color.rgb());
    }
    QCOMPARE(values.size(), names.size());
    // A deep purple-red and a pale yellow.
    QVERIFY(NamedColor::color(u"Pompadour"_s).lightnessF() < 0.35);
    QVERIFY(NamedColor::color(u"Corn Silk"_s).lightnessF() > 0.9);
    // Names are case-sensitive, and an unknown one yields an invalid colour, not a default.
    QVERIFY(!NamedColor::color(u"green"_s).isValid());
    // The fills of the action buttons carry a white bold title of 14 points: large text, readable at 3:1.
    const auto luminance = [](const QColor& color) {
        // Undoes the sRGB transfer curve, since luminance is a weighted sum of linear light and
        // not of the stored channel values.
        const auto linear = [](qreal channel) {
            return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
               0.0722 * linear(color.blueF());
    };
    for (const QString& fill : {u"Yellow"_s, u"Green"_s, u"Blue"_s}) {
        // White has luminance 1, so the ratio is (1 + 0.05) / (L + 0.05). Reaching 3 means the
        // fill's own luminance may be 0.30 at most, because 1.05 / 3 - 0.05 = 0.30.
        const qreal contrast = 1.05 / (luminance(NamedColor::color(fill)) + 0.05);
        QVERIFY2(contrast >= 3.0, qPrintable(fill + u": "_s + QString::number(contrast)));
    }
}

void tst_CommonViews::namedImagesRenderAtTheirSize() {
    for (const QString& name : {u"StatusMenu"_s, u"Synced"_s, u"Backup"_s, u"AppIcon"_s, u"Preferences"_s,
                                u"Cloud"_s, u"Hand"_s, u"Unlock"_s}) {
        // The size is in points and the last argument the pixel density, so 32 points at 2 give 64
        // pixels a side, with the density recorded in the image.
        const QImage image = NamedImage::image(name, QSize(32, 32), 2);
        QVERIFY2(!image.isNull(), qPrintable(name));
        QCOMPARE(image.size(), QSize(64, 64));
        QCOMPARE(image.devicePixelRatio(), 2.0);
        // Some artwork is drawn: not all transparent, not all filled.
        int covered = 0;
        // A pixel counts once it is more than half opaque. The limits of 64 and 4096 rule out a
        // blank image and a completely filled square.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                covered += image.pixelColor(x, y).alpha() > 128 ? 1 : 0;
        }
        QVERIFY2(covered > 64 && covered < 64 * 64, qPrintable(name));
    }
    QVERIFY(NamedImage::image(u"NoSuchImage"_s).isNull());
    QVERIFY(!NamedImage::exists(QString()));
}

void tst_CommonViews::tintingKeepsCoverage() {
    const QImage mask = NamedImage::image(u"Synced"_s, QSize(32, 32), 1);
    const QColor orange = NamedColor::color(u"Orange"_s);
    // Both images are brought to the same format without premultiplied alpha, so their pixels can
    // be compared directly.
    const QImage tinted = NamedImage::tinted(mask, orange).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(tinted.size(), mask.size());
    const QImage original = mask.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < tinted.height(); ++y) {
        for (int x = 0; x < tinted.width(); ++x) {
            const QColor before = original.pixelColor(x, y);
            const QColor after = tinted.pixelColor(x, y);
            QCOMPARE(after.alpha(), before.alpha());
            // The colour is checked at full opacity only: in a half-transparent pixel,
            // premultiplied storage rounds the channels and the colour read back drifts. The alpha
            // has to match exactly everywhere.
            if (after.alpha() == 255)
                QVERIFY(sameColor(after, orange));
        }
    }
}

void tst_CommonViews::namedImagesStaySharpOnDenseScreens_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addRow("1x") << 1.0;
    QTest::addRow("2x") << 2.0;
    QTest::addRow("3x") << 3.0;
}

void tst_CommonViews::namedImagesStaySharpOnDenseScreens() {
    QFETCH(qreal, ratio);

    // The synced badge: 28 points, tinted.
    ImageView view;
    view.setImageName(u"Synced"_s);
    view.setTemplate(true);
    const QColor tint = NamedColor::color(u"Blue"_s);
    view.setTintColor(tint);
    view.resize(28, 28);
    // The image has 28 times the ratio in pixels, 84 a side at 3x, and the device pixel ratio lets
    // the view go on painting in points. The fill is needed because a new QImage starts with
    // undefined content.
    QImage drawn(QSize(28, 28) * ratio, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(ratio);
    drawn.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out the window background that render() paints by default,
    // so pixels without artwork stay transparent as they are in the expected image.
    view.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);

    // Pixel for pixel what the artwork gives at that density, not a smaller copy scaled up.
    const QImage expected = NamedImage::templateImage(u"Synced"_s, tint, QSize(28, 28), ratio)
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Equal sizes are established first, since the loop reads both images at the same coordinates.
    QCOMPARE(expected.size(), drawn.size());
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x)
            differing += sameColor(drawn.pixelColor(x, y), expected.pixelColor(x, y), 8) ? 0 : 1;
    }
    QCOMPARE(differing, 0);
    // The hint is in points and is half the pixel size of the image that NamedImage returns by
    // default.
    QCOMPARE(view.sizeHint(), NamedImage::image(u"Synced"_s).size() / 2);
}

void tst_CommonViews::aLabelTooNarrowCutsItsTextAndTellsTheWhole() {
    const QString path = u"/Users/someone/Library/Containers/com.example.notes/Data/Library/Preferences"_s;
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* label = new SmallLabel(path);
    layout->addWidget(label);
    // Wide enough for the whole path, so the label starts out uncut and the later cut is due to
    // the narrower window alone.
    window.resize(800, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!label->isTruncated());
    QCOMPARE(label->shownText(), path);

    // Its layout may squeeze it; it then ends in an ellipsis and the tip holds the whole text.
    window.resize(200, 40);
    // The label gets its new width when the layout handles the resize, so that is awaited. The
    // layout's margins keep it below the window's 200.
    QTRY_VERIFY(label->width() < 200);
    QVERIFY(label->isTruncated());
    QVERIFY(label->shownText().endsWith(QChar(0x2026)));
    // The shortened text, ellipsis included, must fit the room inside the label and not merely be
    // shorter than the path.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->shownText()) <= label->contentsRect().width());
    // The tooltip event is sent directly, which spares the test the hover delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label, &help);
    QTRY_COMPARE(QToolTip::text(), path);
    // Assistive technology reads the whole text.
    QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), path);

    // A tip of its own wins; wrapped text is never cut.
    label->setToolTip(u"Where the preferences are"_s);
    QApplication::sendEvent(label, &help);
    QTRY_COMPARE(QToolTip::text(), u"Where the preferences are"_s);
    label->setWordWrap(true);
    QVERIFY(!label->isTruncated());
}

void tst_CommonViews::viewsFollowAPaletteSwitch() {
    // Starts from the style's standard palette, so the result does not depend on the scheme the
    // desktop happens to use.
    QApplication::setPalette(QApplication::style()->standardPalette());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* header = new CollectionViewHeader;
    header->customTextField()->setText(u"Applications"_s);
    auto* field = new SearchField;
    layout->addWidget(header);
    layout->addWidget(field);
    window.resize(300, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The magnifier's pixels: the lightest and the darkest of the field's leading 24 points.
    const auto magnifier = [field] {
        // The result holds the lightest value first and the darkest second, both from 0 to 1. The
        // start values are the opposite extremes, so the first pixel replaces them. Two points are
        // left out at the top, bottom and leading edge to keep the field's border out of the
        // measurement.
        const QImage shot = field->grab().toImage();
        float lightest = 0;
        float darkest = 1;
        for (int y = 2; y < field->height() - 2; ++y) {
            for (int x = 2; x < 24; ++x) {
                lightest =
                    std::max(lightest, shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio()).lightnessF());
                darkest =
                    std::min(darkest, shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio()).lightnessF());
            }
        }
        return std::pair(lightest, darkest);
    };
    // Something clearly darker than the light field has to be drawn before the switch, or the
    // check after it would prove little.
    QVERIFY(magnifier().second < 0.75);

    QPalette dark = QApplication::style()->standardPalette();
    // Active and inactive are both changed, because the test does not make sure that its window is
    // active and colours are looked up by the current group.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        dark.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(group, QPalette::WindowText, Qt::white);
        dark.setColor(group, QPalette::Text, Qt::white);
    }
    QApplication::setPalette(dark);
    // Lets the views handle the palette change before their colours and pixels are read.
    QApplication::processEvents();
    // The header's text must be worked out again from the new window text colour, white at 0.6
    // opacity, and not keep the shade of the old palette. The dark base has a lightness of about
    // 0.12, so the 0.45 asked of the magnifier cannot come from the background.
    QCOMPARE(header->customTextField()->palette().color(QPalette::WindowText),
             SystemColor::withAlpha(Qt::white, 0.6));
    // The magnifier is drawn again in the light text colour on the dark field.
    QVERIFY2(magnifier().first > 0.45, qPrintable(QString::number(magnifier().first)));
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void tst_CommonViews::controlsAreNamedForAssistiveTechnology() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new Button(u"Backup"_s, SystemFont::bold(13), NamedColor::color(u"Green"_s),
                              Qt::transparent, CornerRadius::round(), 0);
    auto* label = new Label(u"Last backup:"_s);
    auto* stack = new HStack;
    // The date label is placed between two spacers, so that the row has more arranged views than
    // it should report.
    stack->addArrangedSubview(new SpacerView(QSize(10, 10)));
    stack->addArrangedSubview(new SmallLabel(u"2025-01-02 03:04:05"_s));
    stack->addArrangedSubview(new SpacerView(QSize(10, 10)));
    layout->addWidget(button);
    layout->addWidget(label);
    layout->addWidget(stack);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* pressable = QAccessible::queryAccessibleInterface(button);
    QCOMPARE(pressable->role(), QAccessible::Button);
    QCOMPARE(pressable->text(QAccessible::Name), u"Backup"_s);
    bool pressed = false;
    QObject::connect(button, &QPushButton::clicked, [&pressed] { pressed = true; });
    // The action may click the button a moment later, so the signal is awaited and not expected on
    // return.
    pressable->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(pressed);
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(label);
    QCOMPARE(text->role(), QAccessible::StaticText);
    QCOMPARE(text->text(QAccessible::Name), u"Last backup:"_s);
    // The spacers are not there for assistive technology; the label between them is.
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(stack);
    // Three views are arranged but one is reported. The label is second in the stack, yet child 0
    // here, and looking up its index must give the same number, or a screen reader would lose its
    // place in the row.
    QCOMPARE(row->childCount(), 1);
    QCOMPARE(row->child(0)->text(QAccessible::Name), u"2025-01-02 03:04:05"_s);
    QCOMPARE(row->indexOfChild(row->child(0)), 0);
}

// Supplies main(): it creates the application object that widgets need and runs the slots. The moc
// output is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(tst_CommonViews)
#include "tst_CommonViews.moc"
