/*
 * Checks how three onboarding pages (welcome, destination, permission) look and behave: their
 * texts, colours, geometry, animations, button presses and accessible names. Each test builds its
 * own ShownPage, which creates the controller for a PageKind, gives it a recording delegate and
 * shows it, and showing starts the entrance transaction. Tests of the resting layout first call
 * finishTransaction, because the title, the grid and some buttons are still off their places until
 * the slides end. The animation tests set the transaction's clock by hand instead of waiting.
 * Presses are checked through the list of strings the delegate collects.
 */
#include "gui/features/firstlaunch/DestinationViewController.h"
#include "gui/features/firstlaunch/PathLabel.h"
#include "gui/features/firstlaunch/PermissionViewController.h"
#include "gui/features/firstlaunch/RotatingImageView.h"
#include "gui/features/firstlaunch/WelcomeViewController.h"
#include "gui/views/common/BoldLabel.h"
#include "gui/views/common/Button.h"
#include "gui/views/common/ImageView.h"
#include "gui/views/style/NamedColor.h"
#include "gui/views/style/ViewAlpha.h"

#include <QAccessible>
#include <QGridLayout>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

enum class PageKind { welcome, destination, permission };

// Records every press a page reports, as (callback, button text).
class RecordingDelegate final : public WelcomeViewControllerDelegate,
                                public DestinationViewControllerDelegate,
                                public PermissionViewControllerDelegate {
public:
    // One class implements the three delegate interfaces, so ShownPage can hold a single recorder
    // whichever page it shows.
    void didTapGetStarted(WelcomeViewController&, QPushButton& button) override {
        record(u"getStarted"_s, button);
    }
    void didTapDirectoryButton(DestinationViewController&, QPushButton& button) override {
        record(u"directory"_s, button);
    }
    void didTapNextButton(DestinationViewController&, QPushButton& button) override {
        record(u"next"_s, button);
    }
    void didTapPermissions(PermissionViewController&, QPushButton& button) override {
        record(u"permissions"_s, button);
    }
    void didTapDoneButton(PermissionViewController&, QPushButton& button) override {
        record(u"done"_s, button);
    }

    // One entry per callback, in order of arrival. A press of Next gives "next: Next", so an entry
    // shows both which callback ran and which button the page passed to it.
    QStringList presses;

private:
    void record(const QString& callback, const QPushButton& button) {
        presses.append(callback + u": "_s + button.text());
    }
};

// One page, laid out at `size` in a window of its own and shown, so its entrance has started.
struct ShownPage {
    // Each case keeps the concrete type until the delegate is set, since every controller takes
    // its own delegate interface, and then moves the page into the base-class pointer.
    explicit ShownPage(PageKind kind, QSize size = {800, 480}) : kind(kind) {
        switch (kind) {
        case PageKind::welcome: {
            auto welcomePage = std::make_unique<WelcomeViewController>();
            welcomePage->setDelegate(&delegate);
            page = std::move(welcomePage);
            break;
        }
        case PageKind::destination: {
            auto destinationPage = std::make_unique<DestinationViewController>();
            destinationPage->setDelegate(&delegate);
            page = std::move(destinationPage);
            break;
        }
        case PageKind::permission: {
            auto permissionPage = std::make_unique<PermissionViewController>();
            permissionPage->setDelegate(&delegate);
            page = std::move(permissionPage);
            break;
        }
        }
        // The size is fixed before show(), so the first layout and the entrance that starts with
        // it already work with the final page size. The tests compute their expected coordinates
        // from this size.
        page->view()->setFixedSize(size);
        page->view()->show();
    }

    // This and the two casts below give null when the page is of another kind, so a test uses the
    // one that matches its PageKind.
    WelcomeViewController* welcome() const { return qobject_cast<WelcomeViewController*>(page.get()); }
    DestinationViewController* destination() const {
        return qobject_cast<DestinationViewController*>(page.get());
    }
    PermissionViewController* permission() const {
        return qobject_cast<PermissionViewController*>(page.get());
    }

    // The buttons in the order the page adds them.
    QList<QPushButton*> buttons() const {
        // The search follows the child list, which is insertion order as long as nobody calls
        // raise() or lower(). It stops at direct children, so a button inside the grid would not
        // be listed.
        return page->view()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    }
    // Finds a button by its exact, case-sensitive text and gives null when there is none. A
    // changed button text therefore has to be changed in the tests that look it up as well.
    QPushButton* button(const QString& text) const {
        for (QPushButton* button : buttons()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
    QGridLayout* grid() const { return qobject_cast<QGridLayout*>(page->gridView()->layout()); }
    // Reads the second grid column from the top down. A row with nothing in that cell is skipped,
    // so the result can be shorter than rowCount(); whatever is in the cell must be a QLabel.
    QStringList rowTexts() const {
        QStringList texts;
        for (int row = 0; row < grid()->rowCount(); ++row) {
            if (QLayoutItem* item = grid()->itemAtPosition(row, 1))
                texts.append(qobject_cast<QLabel*>(item->widget())->text());
        }
        return texts;
    }
    // A frame in page coordinates.
    QRect frameInPage(const QWidget* view) const {
        // geometry() would be relative to the direct parent, which for a text in the grid is the
        // grid view. Mapping the origin up to the page makes it comparable with views that lie
        // directly on the page.
        return QRect(view->mapTo(page->view(), QPoint(0, 0)), view->size());
    }

    // Jumps to the end without waiting in real time. Setting the current time of an animation to
    // its total duration applies the end values and stops it, which the last check confirms. With
    // the entrance this skips 7.5 seconds.
    void finishTransaction() const {
        QAbstractAnimation* transaction = page->transaction();
        QVERIFY(transaction);
        transaction->setCurrentTime(transaction->totalDuration());
        QCOMPARE(transaction->state(), QAbstractAnimation::Stopped);
    }

    PageKind kind;
    // Declared before the page and so destroyed after it: the page keeps a pointer to this object,
    // which has to outlive it.
    RecordingDelegate delegate;
    std::unique_ptr<FirstLaunchPageViewController> page;
};

// The expected texts are written out here instead of being read from the pages, so a change of
// wording has to be made in both places. Line breaks count as part of the text.
const QString destinationFirst =
    u"To sync and make backups of your preferences files, Quillory needs a directory to use as a home."_s;
const QString destinationSecond =
    u"To sync preferences files across computers, pick a directory that is synced to the "
    u"cloud,\ne.g. a Nextcloud, Dropbox or Syncthing folder."_s;
const QString permissionFirst =
    u"To sync and back up an application whose preferences file your user cannot read, Quillory needs "
    u"access to that file.\n\nThis step is optional: without access, such an application cannot be synced."_s;
const QString permissionSecond =
    u"Quillory works with your own permissions: give your user read and write access to the file. System "
    u"preferences tells how."_s;

// Colours compared channel by channel, so a rounding in the 8-bit store is not a failure.
bool sameColor(const QColor& a, const QColor& b) {
    // Red, green and blue may each differ by one step, so 200 matches 201 but not 202. Alpha has
    // to match exactly.
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1 && a.alpha() == b.alpha();
}

} // namespace

// Lets the data tables store a PageKind and QFETCH read it back. The macro has to stand at global
// scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(PageKind)

class tst_FirstLaunchPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest pairs a slot with the one of the same name plus "_data" and runs it once per row. The
    // buttons column follows the order in which the page adds them, not their place on screen:
    // "Next" comes before "Select directory".
    void everyTextAsWritten_data() {
        QTest::addColumn<PageKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("buttons");
        QTest::addRow("welcome")
            << PageKind::welcome << u"Welcome to Quillory"_s
            << QStringList{u"Sync application preferences across all your computers"_s,
                           u"Backup your preferences files in case something goes wrong"_s}
            << QStringList{u"Get started"_s};
        QTest::addRow("destination") << PageKind::destination << u"Give Quillory a home"_s
                                     << QStringList{destinationFirst, destinationSecond, u"No destination"_s}
                                     << QStringList{u"Next"_s, u"Select directory"_s};
        QTest::addRow("permission") << PageKind::permission << u"File Access"_s
                                    << QStringList{permissionFirst, permissionSecond}
                                    << QStringList{u"All done!"_s, u"System preferences"_s};
    }

    void everyTextAsWritten() {
        QFETCH(PageKind, kind);
        QFETCH(QString, title);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, buttons);
        const ShownPage shown(kind);
        QCOMPARE(shown.page->titleLabel()->text(), title);
        QCOMPARE(shown.rowTexts(), rows);
        QStringList buttonTexts;
        for (const QPushButton* button : shown.buttons())
            buttonTexts.append(button->text());
        QCOMPARE(buttonTexts, buttons);
        // No other text anywhere on the page.
        QStringList shownTexts;
        // This search goes through the whole widget tree, unlike buttons(). A label that is in
        // neither the title nor the second grid column, or one that appears twice, makes the lists
        // differ.
        for (const QLabel* label : shown.page->view()->findChildren<QLabel*>())
            shownTexts.append(label->text());
        // Both lists are sorted because the search returns labels in tree order, which need not be
        // the order of the expected texts.
        shownTexts.sort();
        QStringList expected = rows + QStringList{title};
        expected.sort();
        QCOMPARE(shownTexts, expected);
    }

    // titleWidth also fixes the title's horizontal place, since the title is measured from the
    // page's right edge.
    void titlesAndTexts_data() {
        QTest::addColumn<PageKind>("kind");
        QTest::addColumn<int>("titleSize");
        QTest::addColumn<QColor>("titleColor"); // invalid: the palette's
        QTest::addColumn<int>("horizontalAlignment");
        QTest::addColumn<int>("titleWidth");
        QTest::addColumn<QColor>("textColor");
        QTest::addRow("welcome") << PageKind::welcome << 48 << NamedColor::color(u"Pompadour"_s)
                                 << int(Qt::AlignLeft) << 340 << QColor(Qt::black);
        QTest::addRow("destination") << PageKind::destination << 32 << QColor() << int(Qt::AlignLeft) << 385
                                     << QColor();
        QTest::addRow("permission") << PageKind::permission << 32 << QColor(Qt::black)
                                    << int(Qt::AlignHCenter) << 385 << QColor(Qt::black);
    }

    void titlesAndTexts() {
        QFETCH(PageKind, kind);
        QFETCH(int, titleSize);
        QFETCH(QColor, titleColor);
        QFETCH(int, horizontalAlignment);
        QFETCH(int, titleWidth);
        QFETCH(QColor, textColor);
        const ShownPage shown(kind);
        // The title slides in, so its geometry is at its resting place only after the entrance has
        // ended.
        shown.finishTransaction();
        const BoldLabel* title = shown.page->titleLabel();
        QVERIFY(title->font().bold());
        QCOMPARE(title->font().pixelSize(), titleSize);
        QVERIFY(sameColor(title->textColor(),
                          titleColor.isValid() ? titleColor : QPalette().color(QPalette::WindowText)));
        // The mask drops the vertical flags, so a change of vertical alignment does not fail this
        // check.
        QCOMPARE(int(title->alignment() & Qt::AlignHorizontal_Mask), horizontalAlignment);
        QVERIFY(title->wordWrap());
        // Two lines at most: the welcome title needs both.
        const QFontMetrics metrics(title->font());
        // The first line takes a full line spacing and the last one only the font height. With a
        // height of 56 and a spacing of 58 the limit is 114.
        QVERIFY(title->height() <= metrics.lineSpacing() + metrics.height());
        // The title keeps 64 from the top and from the right edge. A width of 340 puts its left
        // edge at 800 - 64 - 340 = 396, a width of 385 at 351. The height is taken from the label
        // itself because it depends on the font; the check above bounds it.
        QCOMPARE(title->geometry(), QRect(800 - 64 - titleWidth, 64, titleWidth, title->height()));

        for (int row = 0; row < shown.grid()->rowCount(); ++row) {
            auto* text = qobject_cast<Label*>(shown.grid()->itemAtPosition(row, 1)->widget());
            // The path label has a font of its own, 14 pixels and bold, which
            // directoryLabelKeepsTheEndOfALongPath checks.
            if (qobject_cast<PathLabel*>(text))
                continue;
            QVERIFY(text->wordWrap());
            QCOMPARE(text->font().pixelSize(), 15);
            QVERIFY(sameColor(text->textColor(),
                              textColor.isValid() ? textColor : QPalette().color(QPalette::WindowText)));
            QWidget* image = shown.grid()->itemAtPosition(row, 0)->widget();
            // A row may have a plain widget in its first column, and its size is not fixed here.
            if (qobject_cast<ImageView*>(image))
                QCOMPARE(image->size(), QSize(48, 48));
        }
    }

    void welcomeTextsStopAfterTwoLines() {
        const ShownPage shown(PageKind::welcome);
        for (int row = 0; row < shown.grid()->rowCount(); ++row) {
            auto* text = qobject_cast<Label*>(shown.grid()->itemAtPosition(row, 1)->widget());
            const QFontMetrics metrics(text->font());
            text->setText(QString(u"word "_s).repeated(60));
            // A guard for the check below: the text would need more than three lines at this
            // width, so a height of two lines can only come from the limit and not from a text
            // that happens to be short.
            QVERIFY(text->heightForWidth(text->width()) > 2 * metrics.lineSpacing() + metrics.height());
            // Polled, because the layout reacts to the new text from the event loop and not within
            // setText().
            QTRY_VERIFY(text->height() <= metrics.lineSpacing() + metrics.height());
        }
    }

    // rowImages and rowTints run in parallel: entry n of both describes the image in grid row n.
    // An invalid row tint has the same meaning as an invalid icon tint.
    void iconsTintsAndNames_data() {
        QTest::addColumn<PageKind>("kind");
        QTest::addColumn<QColor>("iconTint"); // invalid: its own colours
        QTest::addColumn<QStringList>("rowImages");
        QTest::addColumn<QList<QColor>>("rowTints");
        QTest::addRow("welcome") << PageKind::welcome << QColor() << QStringList{u"Synced"_s, u"Backup"_s}
                                 << QList<QColor>{NamedColor::color(u"Green"_s),
                                                  NamedColor::color(u"Blue"_s)};
        QTest::addRow("destination") << PageKind::destination << NamedColor::color(u"Blue"_s)
                                     << QStringList{u"Preferences"_s, u"Cloud"_s}
                                     << QList<QColor>{NamedColor::color(u"Light Blue"_s), QColor()};
        QTest::addRow("permission") << PageKind::permission << NamedColor::color(u"Orange"_s)
                                    << QStringList{u"Cloud"_s, u"Unlock"_s}
                                    << QList<QColor>{NamedColor::color(u"Blue"_s),
                                                     NamedColor::color(u"Yellow"_s)};
    }

    void iconsTintsAndNames() {
        QFETCH(PageKind, kind);
        QFETCH(QColor, iconTint);
        QFETCH(QStringList, rowImages);
        QFETCH(QList<QColor>, rowTints);
        const ShownPage shown(kind);
        const RotatingImageView* icon = shown.page->iconView();
        QVERIFY(!icon->image().isNull());
        // One value carries two expectations. A valid tint says that the image is a template
        // painted in that colour; an invalid one says that it is no template, and then the tint is
        // not compared.
        QCOMPARE(icon->isTemplate(), iconTint.isValid());
        if (iconTint.isValid())
            QCOMPARE(icon->tintColor(), iconTint);
        for (qsizetype row = 0; row < rowImages.size(); ++row) {
            auto* image = qobject_cast<ImageView*>(shown.grid()->itemAtPosition(int(row), 0)->widget());
            QVERIFY(image);
            QVERIFY(!image->image().isNull());
            QCOMPARE(image->accessibleName(), rowImages.at(row));
            QCOMPARE(image->isTemplate(), rowTints.at(row).isValid());
            if (rowTints.at(row).isValid())
                QCOMPARE(image->tintColor(), rowTints.at(row));
        }
        // The destination page's third row has an empty view where the others have an image.
        if (kind == PageKind::destination)
            QVERIFY(!qobject_cast<ImageView*>(shown.grid()->itemAtPosition(2, 0)->widget()));
    }

    // primaryBottomInset is the distance from the page's bottom edge up to the bottom edge of the
    // primary button.
    void sharedLayout_data() {
        QTest::addColumn<PageKind>("kind");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<int>("primaryBottomInset");
        QTest::addRow("welcome") << PageKind::welcome << u"Get started"_s << 64;
        QTest::addRow("destination") << PageKind::destination << u"Next"_s << 48;
        // Given room, the permission page keeps its own places too (the wide fonts' case is below).
        QTest::addRow("permission") << PageKind::permission << u"All done!"_s << 48;
    }

    void sharedLayout() {
        QFETCH(PageKind, kind);
        QFETCH(QString, primary);
        QFETCH(int, primaryBottomInset);
        // At 480 the permission texts may leave too little room, and then neither the inset of 48
        // nor the row spacing of 30 would hold. longTextsNeverPushTheButtonsOntoEachOther covers
        // that case.
        const int height = kind == PageKind::permission ? 640 : 480;
        const ShownPage shown(kind, QSize(800, height));
        shown.finishTransaction();
        // The icon bleeds 120 points off the leading edge and 72 off the bottom; its view spans the page so
        // that a turned icon is not cut off at its own frame.
        const RotatingImageView* icon = shown.page->iconView();
        QCOMPARE(icon->geometry(), QRect(0, 0, 800, height));
        // With a height of 480 the image starts at y = 480 + 72 - 512 = 40 and ends at 552, which
        // is 72 below the page. With 640 it starts at 200.
        QCOMPARE(icon->imageFrame(), QRectF(-120, height + 72 - 512, 512, 512));
        // The icon's view covers the whole page and lies above the title and the grid, so without
        // this attribute it would take the mouse events meant for them.
        QVERIFY(icon->testAttribute(Qt::WA_TransparentForMouseEvents));

        const QRect title = shown.page->titleLabel()->geometry();
        const QRect grid = shown.page->gridView()->geometry();
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge. A
        // title from 64 with a height of 100 has bottom() 163, and the grid starts at 163 + 1 + 32
        // = 196.
        QCOMPARE(grid.top(), title.bottom() + 1 + 32);
        QCOMPARE(grid.left(), title.left());
        QCOMPARE(grid.width(), title.width());
        const QPushButton* button = shown.button(primary);
        QCOMPARE(button->size(), QSize(120, 36));
        // Centred: equal room on both sides, give or take the odd point.
        QVERIFY(std::abs((button->x() - title.left()) - (title.right() - button->geometry().right())) <= 1);
        // On a page 480 high the edge lies at 416 on the welcome page, whose inset is 64, and at
        // 432 on the destination page, whose inset is 48.
        QCOMPARE(button->geometry().bottom() + 1, height - primaryBottomInset);
        const auto* pill = qobject_cast<const Button*>(button);
        QCOMPARE(pill->backgroundColor(), NamedColor::color(u"Green"_s));
        // Half the button's height of 36, which makes its ends full half circles.
        QCOMPARE(pill->layerCornerRadius(), 18.0);
        QCOMPARE(pill->titleColor(), QColor(Qt::white));
        QCOMPARE(pill->borderWidth(), 0.0);
        if (kind != PageKind::welcome)
            QCOMPARE(shown.grid()->verticalSpacing(), 30);

        // Later views lie above earlier ones: grid, title, icon, then the buttons.
        const QList<QWidget*> order = shown.page->view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Qt keeps the child list in stacking order from the bottom up, so the position in the
        // list tells which view covers which.
        QCOMPARE(order.mid(0, 3),
                 (QList<QWidget*>{shown.page->gridView(), shown.page->titleLabel(), shown.page->iconView()}));
    }

    void secondaryButtonsHangBelowTheGrid() {
        const ShownPage destination(PageKind::destination);
        destination.finishTransaction();
        const QRect grid = destination.page->gridView()->geometry();
        const QPushButton* select = destination.button(u"Select directory"_s);
        // The button touches the grid without a gap and is indented by 48. With the grid's left
        // edge at 351, that of the title, the button starts at x = 399.
        QCOMPARE(select->geometry(), QRect(grid.left() + 48, grid.bottom() + 1, 120, 48));

        const ShownPage permission(PageKind::permission);
        permission.finishTransaction();
        const auto* preferences = qobject_cast<const Button*>(permission.button(u"System preferences"_s));
        const QWidget* secondText = permission.grid()->itemAtPosition(1, 1)->widget();
        const QRect permissionGrid = permission.page->gridView()->geometry();
        QCOMPARE(preferences->geometry().top(), permissionGrid.bottom() + 1 + 10);
        // The button lines up with the text column and not with the grid. The text is a child of
        // the grid view, so its position has to be converted to page coordinates first.
        QCOMPARE(preferences->geometry().left(), permission.frameInPage(secondText).left());
        QCOMPARE(preferences->font().pixelSize(), 14);
        QVERIFY(preferences->font().bold());
        QCOMPARE(preferences->backgroundColor(), PermissionViewController::systemGreen);
        // White on it reads at 4.5:1 at least, by the relative luminance of both.
        const auto luminance = [](const QColor& colour) {
            // Turns an sRGB channel between 0 and 1 into linear light: a straight line close to
            // black, a power curve above it. The weights below may only be applied to linear
            // values.
            const auto channel = [](qreal value) {
                return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
                   0.0722 * channel(colour.blueF());
        };
        QCOMPARE(preferences->titleColor(), QColor(Qt::white));
        // The lighter colour has to be the numerator. The weights add up to 1, so white has a
        // luminance of 1 and the ratio is 1.05 / (L + 0.05). It reaches 4.5 as long as the
        // background's L is at most about 0.183, which limits how light the green may become.
        QVERIFY((luminance(preferences->titleColor()) + 0.05) /
                    (luminance(preferences->backgroundColor()) + 0.05) >=
                4.5);
        QCOMPARE(preferences->borderColor().alpha(), 0);
        QCOMPARE(preferences->cornerRadius(), CornerRadius::custom(4));
    }

    void longTextsNeverPushTheButtonsOntoEachOther() {
        // Wide fonts wrap the permission texts into more lines than the page has room for at its own spacing.
        const ShownPage shown(PageKind::permission);
        shown.finishTransaction();
        const QRect preferences = shown.button(u"System preferences"_s)->geometry();
        const QRect done = shown.button(u"All done!"_s)->geometry();
        const QRect grid = shown.page->gridView()->geometry();
        // The wrapping depends on the fonts of the machine, so a failure prints both edges.
        QVERIFY2(preferences.bottom() + 10 <= done.top(),
                 qPrintable(u"%1 %2"_s.arg(preferences.bottom()).arg(done.top())));
        QVERIFY(done.bottom() < 480);
        QCOMPARE(preferences.top(), grid.bottom() + 1 + 10);
        // The rows close up before the button leaves its place.
        const int spacing = shown.grid()->verticalSpacing();
        // The spacing can give way from 30, its value on a page with enough room, down to 6.
        QVERIFY(spacing >= 6 && spacing <= 30);
        // The button's own place has its bottom edge at 480 - 48 = 432. If it is found anywhere
        // else, the spacing must already be at its minimum of 6; a button that moved while the
        // spacing was still 12, say, fails here.
        if (done.bottom() + 1 != 480 - 48)
            QCOMPARE(spacing, 6);
        // And the grid really is as high as its rows at that spacing.
        QCOMPARE(grid.height(), shown.page->gridView()->heightForWidth(grid.width()));
    }

    // The end of a long path is the folder that was chosen: that part stays, the start gives way.
    void directoryLabelKeepsTheEndOfALongPath() {
        const ShownPage shown(PageKind::destination);
        shown.finishTransaction();
        PathLabel* label = shown.destination()->directoryLabel();
        QCOMPARE(label->font().pixelSize(), 14);
        QVERIFY(label->font().bold());
        const QString chosen = u"/Quillory Backups of Every Computer"_s;
        // Each repeated folder already ends in a slash, so the leading slash of the chosen folder
        // is dropped to avoid a double one.
        const QString path =
            u"/home/robin/"_s + QString(u"Some Very Long Folder Name/"_s).repeated(8) + chosen.mid(1);
        label->setText(path);
        QTRY_VERIFY(label->width() > 0);
        // The grid keeps its width: a long path does not widen the page's column.
        QCOMPARE(shown.page->gridView()->width(), 385);
        const QString shownText = label->displayedText();
        QVERIFY(shownText.size() < path.size());
        QVERIFY2(shownText.startsWith(u"…"_s), qPrintable(shownText));
        // The expected ending includes the slash before the folder, so a cut inside the folder's
        // name fails as well.
        QVERIFY2(shownText.endsWith(chosen), qPrintable(shownText));
        QVERIFY(label->fontMetrics().horizontalAdvance(shownText) <= label->contentsRect().width());
        // Whoever reads the label aloud gets all of it.
        QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), path);
        // A path that fits is shown unchanged, without an ellipsis left over from the long one.
        label->setText(u"/home/robin/Dropbox"_s);
        QCOMPARE(label->displayedText(), u"/home/robin/Dropbox"_s);
    }

    // A value is the height of a view's bottom edge above the page's bottom edge. On a page 480
    // high, 600 puts that edge at y = -120, above the page, and -600 puts it at y = 1080, far
    // below.
    void viewsAreInvisibleUntilTheEntranceBringsThemIn_data() {
        QTest::addColumn<PageKind>("kind");
        QTest::addColumn<QList<int>>("slideYs"); // title, then the buttons and the grid that slide
        QTest::addRow("welcome") << PageKind::welcome << QList<int>{600, -600, 600};
        QTest::addRow("destination") << PageKind::destination << QList<int>{600, -600, 600};
        QTest::addRow("permission") << PageKind::permission << QList<int>{600, -600, -600, 600};
    }

    void viewsAreInvisibleUntilTheEntranceBringsThemIn() {
        QFETCH(PageKind, kind);
        QFETCH(QList<int>, slideYs);
        const ShownPage shown(kind);
        FirstLaunchPageViewController* page = shown.page.get();
        // The order has to match slideYs, because the two lists are read by the same index: title
        // first, then the sliding buttons, then the grid.
        QList<QWidget*> sliding{page->titleLabel()};
        switch (kind) {
        case PageKind::welcome:
            sliding << shown.welcome()->button() << page->gridView();
            break;
        case PageKind::destination:
            sliding << shown.destination()->directoryButton() << page->gridView();
            break;
        case PageKind::permission:
            sliding << shown.permission()->permissionsButton() << shown.permission()->doneButton()
                    << page->gridView();
            break;
        }
        // Asked of the layout and not of the views, which are off their places while the entrance
        // runs.
        QList<QPoint> resting;
        for (const QWidget* view : sliding)
            resting.append(page->pageLayout()->restingFrame(view).topLeft());

        // It appeared a moment ago: everything is invisible, at the start of its slide.
        QAbstractAnimation* transaction = page->transaction();
        QVERIFY(transaction);
        QCOMPARE(transaction->state(), QAbstractAnimation::Running);
        // The sway is the longest animation of the entrance.
        QCOMPARE(transaction->totalDuration(), 7500);
        // Paused so that only the calls below move the clock and elapsed real time does not add to
        // it.
        transaction->pause();
        transaction->setCurrentTime(0);
        QCOMPARE(ViewAlpha::of(page->iconView()), 0.0);
        QCOMPARE(page->iconView()->rotation(), 5.0);
        for (qsizetype index = 0; index < sliding.size(); ++index) {
            const QWidget* view = sliding.at(index);
            QCOMPARE(ViewAlpha::of(view), 0.0);
            // A layer position: the view's bottom edge, that far above the page's bottom edge.
            QCOMPARE(480 - (view->geometry().bottom() + 1), slideYs.at(index));
            QCOMPARE(view->x(), resting.at(index).x());
        }
        if (kind == PageKind::destination)
            QCOMPARE(ViewAlpha::of(shown.destination()->nextButton()), 0.0);

        // Half way the slides have covered half the distance (both curves are symmetric), also when a text
        // changed meanwhile and the page was laid out again.
        transaction->setCurrentTime(500);
        // Forces a complete layout in the middle of the slide. If the layout put views at their
        // resting frames while they are animated, the title would jump to its final place and the
        // next check would fail.
        page->pageLayout()->invalidate();
        page->pageLayout()->activate();
        // The mean of the start and the resting y. For a title 80 high the start is 480 - 600 - 80
        // = -200 and the rest is 64, so half way is -68.
        const int halfWay = (480 - slideYs.first() - page->titleLabel()->height() + resting.first().y()) / 2;
        QVERIFY(std::abs(page->titleLabel()->y() - halfWay) <= 1);
        QVERIFY(ViewAlpha::of(page->titleLabel()) > 0.4 && ViewAlpha::of(page->titleLabel()) < 0.6);

        // The slides take one second; the sway goes on.
        transaction->setCurrentTime(1000);
        for (qsizetype index = 0; index < sliding.size(); ++index) {
            QCOMPARE(ViewAlpha::of(sliding.at(index)), 1.0);
            QCOMPARE(sliding.at(index)->pos(), resting.at(index));
        }
        QCOMPARE(ViewAlpha::of(page->iconView()), 1.0);
        QVERIFY(page->iconView()->rotation() > 0);
        shown.finishTransaction();
        QCOMPARE(page->iconView()->rotation(), 0.0);
        // "Next" takes no part: it waits for a folder.
        if (kind == PageKind::destination) {
            QCOMPARE(ViewAlpha::of(shown.destination()->nextButton()), 0.0);
            QVERIFY(!shown.destination()->nextButton()->isEnabled());
        }
    }

    void exitsSlideOutAndSpinTheIcon_data() {
        QTest::addColumn<PageKind>("kind");
        QTest::addRow("welcome") << PageKind::welcome;
        QTest::addRow("destination") << PageKind::destination;
    }

    void exitsSlideOutAndSpinTheIcon() {
        QFETCH(PageKind, kind);
        const ShownPage shown(kind);
        FirstLaunchPageViewController* page = shown.page.get();
        // The title leaves by the top, where it came in. The grid came in from the top as well but
        // leaves by the bottom, hence the negative value here against 600 in the entrance.
        QList<std::pair<QWidget*, int>> slides{{page->titleLabel(), 600}, {page->gridView(), -600}};
        int completions = 0;
        if (kind == PageKind::welcome) {
            slides.append({shown.welcome()->button(), -600});
            shown.welcome()->animateOut([&completions] { ++completions; });
        } else {
            // Brings the page into the state in which a user can leave it, since Next cannot be
            // pressed before it is revealed.
            shown.destination()->revealNextButton();
            slides.append({shown.destination()->directoryButton(), -600});
            slides.append({shown.destination()->nextButton(), -600});
            shown.destination()->animateOut([&completions] { ++completions; });
        }
        // Fetched after animateOut, because the exit has a transaction of its own; the entrance's
        // would report 7500.
        QAbstractAnimation* transaction = page->transaction();
        // The spin outlasts the one-second slides.
        QCOMPARE(transaction->totalDuration(), 1250);
        // One millisecond before the end the slides are long over, yet the completion must not
        // have run: it belongs to the end of the whole transaction, not to the slides.
        transaction->setCurrentTime(1249);
        QCOMPARE(completions, 0);
        for (const auto& [view, y] : slides) {
            QCOMPARE(ViewAlpha::of(view), 0.0);
            QCOMPARE(480 - (view->geometry().bottom() + 1), y);
        }
        // Reaching the end runs the completion within this call, so no event loop is needed, and
        // the count shows that it ran just once.
        transaction->setCurrentTime(1250);
        QCOMPARE(completions, 1);
        QCOMPARE(page->iconView()->rotation(), 45.0);
        QCOMPARE(ViewAlpha::of(page->iconView()), 0.0);
    }

    void iconTurnsAboutItsBottomLeftCorner() {
        const ShownPage shown(PageKind::welcome);
        shown.finishTransaction();
        RotatingImageView* icon = shown.page->iconView();
        const QRectF frame = icon->imageFrame();
        icon->setRotation(45);
        const QTransform transform = icon->imageTransform();
        QCOMPARE(transform.map(frame.bottomLeft()), frame.bottomLeft());
        // Counter-clockwise on screen: the bottom-right corner rises.
        const QPointF bottomRight = transform.map(frame.bottomRight());
        // The bottom edge is 512 long. Turned by 45 degrees, its far end rises by 512 * 0.707 =
        // 362 and moves 512 - 362 = 150 to the left, so limits of 300 and 100 leave some margin
        // but still fail for a turn in the other direction.
        QVERIFY(bottomRight.y() < frame.bottom() - 300);
        QVERIFY(bottomRight.x() < frame.right() - 100);
    }

    void pressesReachTheDelegateOnlyWhileThereIsOne_data() {
        QTest::addColumn<PageKind>("kind");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("press");
        QTest::addRow("get started") << PageKind::welcome << u"Get started"_s << u"getStarted: Get started"_s;
        QTest::addRow("select directory")
            << PageKind::destination << u"Select directory"_s << u"directory: Select directory"_s;
        QTest::addRow("next") << PageKind::destination << u"Next"_s << u"next: Next"_s;
        QTest::addRow("system preferences")
            << PageKind::permission << u"System preferences"_s << u"permissions: System preferences"_s;
        QTest::addRow("all done") << PageKind::permission << u"All done!"_s << u"done: All done!"_s;
    }

    void pressesReachTheDelegateOnlyWhileThereIsOne() {
        QFETCH(PageKind, kind);
        QFETCH(QString, button);
        QFETCH(QString, press);
        ShownPage shown(kind);
        shown.finishTransaction();
        // Next is disabled until it is revealed, and a disabled button would swallow the clicks.
        if (kind == PageKind::destination)
            shown.destination()->revealNextButton();
        QPushButton* pressed = shown.button(button);
        // Two clicks show that the page reports each press once and that the button stays usable
        // after the first.
        QTest::mouseClick(pressed, Qt::LeftButton);
        QTest::mouseClick(pressed, Qt::LeftButton);
        QCOMPARE(shown.delegate.presses, (QStringList{press, press}));

        switch (kind) {
        case PageKind::welcome:
            shown.welcome()->setDelegate(nullptr);
            break;
        case PageKind::destination:
            shown.destination()->setDelegate(nullptr);
            break;
        case PageKind::permission:
            shown.permission()->setDelegate(nullptr);
            break;
        }
        // With the delegate gone the press must pass without a crash, and the recorder, which
        // still exists, must not hear of it: the count stays at 2.
        QTest::mouseClick(pressed, Qt::LeftButton);
        QCOMPARE(shown.delegate.presses.size(), 2);
    }

    void nextCannotBePressedBeforeItIsRevealed() {
        ShownPage shown(PageKind::destination);
        shown.finishTransaction();
        Button* next = shown.destination()->nextButton();
        QTest::mouseClick(next, Qt::LeftButton);
        QVERIFY(shown.delegate.presses.isEmpty());
        // Not from the keyboard either.
        QVERIFY(!next->isEnabled());

        // The button is enabled within this call, while its opacity follows in real time. That is
        // why the first is checked directly and the second polled.
        shown.destination()->revealNextButton();
        QVERIFY(next->isEnabled());
        // A short fade, outside any transaction.
        QTRY_COMPARE_WITH_TIMEOUT(ViewAlpha::of(next), 1.0, 2000);
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(shown.delegate.presses, QStringList{u"next: Next"_s});
    }

    void everyButtonTextAndImageHasAnAccessibleName_data() {
        QTest::addColumn<PageKind>("kind");
        QTest::addRow("welcome") << PageKind::welcome;
        QTest::addRow("destination") << PageKind::destination;
        QTest::addRow("permission") << PageKind::permission;
    }

    void everyButtonTextAndImageHasAnAccessibleName() {
        QFETCH(PageKind, kind);
        const ShownPage shown(kind);
        int named = 0;
        for (QWidget* widget : shown.page->view()->findChildren<QWidget*>()) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(accessible);
            // Containers such as the grid view need no name, so only images, labels and buttons
            // are held to it.
            const bool painted = qobject_cast<ImageView*>(widget) || qobject_cast<QLabel*>(widget) ||
                                 qobject_cast<QAbstractButton*>(widget);
            if (!painted)
                continue;
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), widget->metaObject()->className());
            // A screen reader has to get the label's full text, even where the label paints a
            // shortened one.
            if (auto* label = qobject_cast<QLabel*>(widget))
                QCOMPARE(accessible->text(QAccessible::Name), label->text());
            ++named;
        }
        // Guards against a loop that passes because it found nothing to check. The welcome page
        // has the fewest such widgets: a title, two row images, two texts and a button already
        // make six.
        QVERIFY(named >= 5);
    }
};

// Creates the application object the widgets need and runs the slots. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_FirstLaunchPages)
#include "tst_FirstLaunchPages.moc"
