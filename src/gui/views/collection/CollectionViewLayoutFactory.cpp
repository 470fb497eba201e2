/*
 * Builds ready-configured grids for the program's collection views. The caller owns the result,
 * which has no parent object, and must still call prepare() on it before asking for frames.
 */
#include "gui/views/collection/CollectionViewLayoutFactory.h"

namespace quillory {

std::unique_ptr<CollectionViewLayout> CollectionViewLayoutFactory::listLayout() const {
    auto layout = std::make_unique<CollectionViewLayout>(CollectionViewLayout::Direction::vertical);
    layout->setItemsPerRow(1);
    layout->setItemHeight(40);
    layout->setInteritemSpacing(0);
    // The spacing falls between rows only, so three rows are 5 + 3 * 40 + 2 * 1 + 5 = 132 high.
    layout->setLineSpacing(1);
    layout->setSectionInset(QMarginsF(0, 5, 0, 5));
    layout->setStickyHeaders(false);
    layout->setStickyFooters(false);
    return layout;
}

std::unique_ptr<CollectionViewLayout> CollectionViewLayoutFactory::applicationDetailLayout() const {
    auto layout = std::make_unique<CollectionViewLayout>(CollectionViewLayout::Direction::vertical);
    layout->setItemsPerRow(4);
    layout->setItemHeight(96);
    layout->setInteritemSpacing(15);
    layout->setLineSpacing(30);
    layout->setSectionInset(QMarginsF(5, 25, 5, 5));
    layout->setStickyHeaders(false);
    layout->setStickyFooters(false);
    return layout;
}

std::unique_ptr<CollectionViewLayout> CollectionViewLayoutFactory::computersLayout() const {
    auto layout = std::make_unique<CollectionViewLayout>(CollectionViewLayout::Direction::horizontal);
    // Two cards, their gap and the side insets fill the width exactly: in a pane of 640 each card
    // is (640 - 40 - 10) / 2 = 295 wide, and a third has to be scrolled to.
    layout->setItemsPerRow(2);
    layout->setItemsPerColumn(1);
    layout->setItemHeight(212);
    layout->setInteritemSpacing(10);
    layout->setLineSpacing(10);
    layout->setSectionInset(QMarginsF(20, 0, 20, 5));
    // One or two computers sit in the middle of the pane.
    layout->setCentersItems(true);
    layout->setStickyHeaders(true);
    layout->setStickyFooters(true);
    return layout;
}

} // namespace quillory
